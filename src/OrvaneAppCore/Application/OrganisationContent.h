#pragma once

#include "OrvaneClient/Presentation/SessionListPage.h"
#include "OrvaneClient/Presentation/SessionScope.h"
#include "OrvaneClient/Storage/SessionsCacheStore.h"
#include "OrvaneClient/Wire/NoteContent.h"

#include <QCoro/QCoroTask>
#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

#include <exception>
#include <memory>
#include <optional>

namespace orvane {

class AppServices;
class AppViewModel;
class DravikClient;
class OrgCacheDatabase;

// The active organisation's folders, sessions and notes, read from its
// cache or the back-end by their own rules, and the note-ready watcher's
// own reading of the library. The cache store and the folder fields stay
// the model's; this reads and writes them through it.
//
// Owned by the application model. Main thread only.
class OrganisationContent : public QObject {
public:
    using SessionsStore = SessionsCacheStore<SessionScope>;

    static constexpr qint64 sessionPageSize = 100;

    OrganisationContent(AppViewModel& model, AppServices& services);

    // Gives the model a cache store over the organisation's database (or
    // over none, when it did not open: the store then only fetches).
    void bind(const std::shared_ptr<OrgCacheDatabase>& database);
    // Forgets the first pages of the store the model has let go of.
    void reset() { m_sessionPages.reset(); }

    QCoro::Task<void> loadFolders();
    QCoro::Task<void> createFolder(QString name, QString sessionID);
    QCoro::Task<void> deleteFolder(QString folderID);
    QCoro::Task<void> moveSession(QString sessionID, std::optional<QString> folderID);
    QCoro::Task<SessionListPage> fetchSessions(SessionScope scope, qint64 offset, qint64 limit);
    QCoro::Task<NoteContent> fetchNote(QString noteID);

    // Returns at once: the delivery runs in a task of its own, so two
    // finished notes are delivered side by side.
    void noteCompleted(const QString& sessionID, const QString& noteID);

private:
    void scheduleNoteReadyCheck();
    static QCoro::Task<void> checkNoteReadiness(QPointer<OrganisationContent> self);
    static QCoro::Task<void> deliverCompletedNote(QPointer<OrganisationContent> self, QString noteID, QString sessionID);
    static QCoro::Task<QList<QJsonObject>>
    firstSessionPageRows(DravikClient* client, std::shared_ptr<QHash<QString, SessionListPage>> pages, SessionScope scope);
    static QCoro::Task<QList<QJsonObject>> folderRows(DravikClient* client);
    static QCoro::Task<QJsonObject> noteRow(DravikClient* client, QString noteID);
    static QCoro::Task<NoteContent> fetchNoteThrough(std::shared_ptr<SessionsStore> store, QString noteID);
    static QJsonObject cachedNoteOrRethrow(const SessionsStore& store, const QString& noteID, std::exception_ptr failure);

    AppViewModel& m_model;
    AppServices& m_services;
    // The first pages the bound store fetched, by scope: the store keeps
    // only their rows.
    std::shared_ptr<QHash<QString, SessionListPage>> m_sessionPages;
    bool m_noteReadyCheckRunning = false;
    bool m_noteReadyCheckAgain = false;
};

} // namespace orvane
