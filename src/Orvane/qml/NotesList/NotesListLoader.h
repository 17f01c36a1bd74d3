#pragma once

#include "NotesList/NotesListCount.h"
#include "NotesList/SessionRows.h"

#include "OrvaneClient/Presentation/ListLoadState.h"
#include "OrvaneClient/Presentation/SessionScope.h"
#include "OrvaneClient/Wire/SessionListItem.h"
#include "OrvanePlatform/SerialWorker.h"

#include <QCoro/QCoroTask>
#include <QElapsedTimer>
#include <QList>
#include <QObject>
#include <QString>

#include <memory>
#include <optional>

namespace orvane {

class AppViewModel;
class NotesListFilter;
class NotesListSelection;

// The rows of the notes list: seeded from the organisation cache when the
// folder or filter changes, fetched again page by page, a next page appended
// as the end in view nears the loaded end, and a deleted row taken away at
// once; with the load's state and the count the back-end answered.
//
// The model, the rows, the filter and the selection must outlive it. Main
// thread only.
class NotesListLoader : public QObject {
    Q_OBJECT

public:
    static constexpr qint64 pageSize = 100;

    NotesListLoader(AppViewModel& model, SessionRowsModel& rows, const NotesListFilter& filter, NotesListSelection& selection,
                    QObject* parent = nullptr);

    const QList<SessionListItem>& sessions() const { return m_rows.items(); }
    const NotesListCount& count() const { return m_count; }
    bool hasLoaded() const { return m_hasLoaded; }
    const std::optional<QString>& refreshFailedMessage() const { return m_refreshFailedMessage; }
    ListLoadState loadState() const { return {qint64(sessions().size()), m_hasLoaded, m_refreshFailedMessage}; }
    bool hasMore() const { return m_hasMore; }
    bool isLoadingMore() const { return m_isLoadingMore; }
    // A full load is running (several may overlap).
    bool isLoading() const { return m_loadsRunning > 0; }

    // The full reload: seeds from the cache when the folder or filter
    // changed, then fetches again the pages already shown.
    QCoro::Task<void> load();
    // Appends the next page.
    QCoro::Task<void> loadMore();
    // The list's last row in view, reported as the list scrolls, resizes or grows.
    void showRowsThrough(int lastVisibleIndex);
    // The row goes at once, before the back-end hears of it.
    void removeLocally(const QString& sessionID);

Q_SIGNALS:
    void loadStateChanged();
    void isLoadingMoreChanged();

private:
    // The cached rows after the first screen, read on the seed worker; none
    // when the cache was written since the first screen was read from it.
    QCoro::Task<std::optional<QList<QByteArray>>> readRest(SessionScope scope, QList<QByteArray> shown);
    // Shows the cached rows a window did not need at first, unless the rows
    // were replaced meanwhile.
    QCoro::Task<void> seedRest(QList<QByteArray> rest, QString key, QElapsedTimer seeding);
    SerialWorker& seedWorker();
    void logSeed(const QString& key, std::optional<qsizetype> rows, const QElapsedTimer& seeding) const;
    void setSessions(QList<SessionListItem> sessions);
    void setRefreshFailedMessage(std::optional<QString> value);
    void setHasLoaded(bool value);
    void setLoadingMore(bool value);
    void log(const QString& line) const;

    AppViewModel& m_model;
    SessionRowsModel& m_rows;
    const NotesListFilter& m_filter;
    NotesListSelection& m_selection;
    NotesListCount m_count;
    // Counts the replacements of the rows.
    quint64 m_rowsGeneration = 0;
    // Reads and decodes the rest of a long cached history; made on first need.
    std::unique_ptr<SerialWorker> m_seedWorker;
    bool m_hasLoaded = false;
    std::optional<QString> m_refreshFailedMessage;
    bool m_hasMore = false;
    bool m_isLoadingMore = false;
    int m_lastVisibleRow = -1;
    int m_loadsRunning = 0;
};

} // namespace orvane
