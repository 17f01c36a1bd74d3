#pragma once

#include "NoteDetail/SessionDetailToolbarModel.h"
#include "NoteDetail/SessionViewerRequest.h"

#include "OrvaneClient/Presentation/SessionListPage.h"
#include "OrvaneClient/Presentation/SessionScope.h"
#include "OrvaneClient/Wire/SessionListItem.h"
#include "OrvanePlatform/KeyedTask.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <optional>

namespace orvane {

class AppViewModel;
class DravikClient;
class NoteDetailPane;
class SessionViewerRegistry;

// The content of one session's own window: the session it shows, taken
// from the registry at once and refreshed from the first page of the
// library (by its id when it is not there), its
// loading and failure states, its title and its own toolbar. It asks to be
// closed when the session is deleted or discarded from inside it. Main
// thread only.
class SessionViewerWindow : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the application for a window")
    Q_PROPERTY(QString sessionID READ sessionID CONSTANT)
    Q_PROPERTY(QString windowTitle READ windowTitle NOTIFY changed)
    Q_PROPERTY(bool isLoading READ isLoading NOTIFY changed)
    Q_PROPERTY(bool showsFailure READ showsFailure NOTIFY changed)
    Q_PROPERTY(QString failureMessage READ failureMessage NOTIFY changed)
    Q_PROPERTY(QString detailSurface READ detailSurface NOTIFY changed)
    Q_PROPERTY(orvane::NoteDetailPane* pane READ pane NOTIFY changed)
    Q_PROPERTY(orvane::SessionDetailToolbarModel* toolbar READ toolbarObject CONSTANT)

public:
    struct Services {
        // The first page of `firstPageScope()`, through the application
        // model as every list asks for it; throws the client's error.
        std::function<QCoro::Task<SessionListPage>()> fetchFirstPage;
        // The session by its id, for one that is not on that page; throws
        // the client's error.
        std::function<QCoro::Task<SessionListItem>(QString)> fetchSession;
        std::function<int()> sessionsRevision;
        std::function<void()> increaseSessionsRevision;
        // The note pane of a session, owned by parent.
        std::function<NoteDetailPane*(SessionListItem, QObject*)> makePane;
    };

    static Services servicesOf(AppViewModel& model);
    // The library, all folders, neither filtered nor deleted.
    static SessionScope firstPageScope();
    static constexpr qint64 firstPageSize = 100;
    // GET on the session itself, read as a row of the list: a session is
    // found by its id wherever it stands in the list.
    static QCoro::Task<SessionListItem> fetchSession(DravikClient& client, QString sessionID);

    SessionViewerWindow(Services services, SessionViewerRequest request, SessionViewerRegistry& registry,
                        QObject* parent = nullptr);
    ~SessionViewerWindow() override;

    // For the application: a window over the model that reloads whenever
    // the model's sessions revision moves.
    static SessionViewerWindow* forModel(AppViewModel& model, SessionViewerRequest request, SessionViewerRegistry& registry,
                                         QObject* parent = nullptr);

    const SessionViewerRequest& request() const { return m_request; }
    QString sessionID() const { return m_request.sessionID; }
    const std::optional<SessionListItem>& recording() const { return m_recording; }
    QString windowTitle() const;
    bool isLoading() const { return m_isLoading; }
    const std::optional<QString>& loadError() const { return m_loadError; }
    bool showsFailure() const { return !m_recording && !m_isLoading; }
    QString failureMessage() const;
    // "note", "compose" or "failure"; empty without a record.
    QString detailSurface() const;
    NoteDetailPane* pane() const { return m_pane; }
    SessionDetailToolbarModel& toolbar() { return m_toolbar; }
    SessionDetailToolbarModel* toolbarObject() { return &m_toolbar; }
    // The identity of the load task: the session and the sessions revision.
    QString loadTaskID() const;

    // The content came on screen (starts the load task) or went away (the
    // registry forgets the session).
    Q_INVOKABLE void appear();
    Q_INVOKABLE void disappear();
    // "Prøv igjen" of the failure layout.
    Q_INVOKABLE void retry();
    // The sessions revision moved: the load task starts again.
    Q_INVOKABLE void sessionsRevisionChanged();
    // The session was deleted or discarded from inside the window.
    void closeAfterDeletion();

    // Awaitable for tests: one load.
    QCoro::Task<void> load(CancellationToken token = CancellationToken::none());

Q_SIGNALS:
    void changed();
    // The window should close.
    void closeRequested();

private:
    void restartLoadTask();
    void show(const SessionListItem& recording);
    static QCoro::Task<void> loadTaskOf(QPointer<SessionViewerWindow> self, CancellationToken token);
    static QCoro::Task<void> loadOf(QPointer<SessionViewerWindow> self);

    Services m_services;
    SessionViewerRequest m_request;
    SessionViewerRegistry& m_registry;
    std::optional<SessionListItem> m_recording;
    bool m_isLoading = true;
    std::optional<QString> m_loadError;
    bool m_onScreen = false;
    SessionDetailToolbarModel m_toolbar;
    QPointer<NoteDetailPane> m_pane;
    KeyedTask<QString> m_loadTask;
};

} // namespace orvane
