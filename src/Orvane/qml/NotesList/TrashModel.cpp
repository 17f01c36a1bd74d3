/*
 * Keeps a paged list of deleted sessions in step with the back-end and puts single sessions back.
 * A refresh starts from appear or from a move of the sessions revision, and replaces all rows at
 * once; showRowsThrough leads to loadMore, which appends one page. Fetches are coroutines that can
 * resume after the list was hidden, changed or destroyed, so each holds a QPointer to the model. A
 * refresh is also tied to m_generation, and a further page to the list length it was asked for.
 */
#include "NotesList/TrashModel.h"

#include "NotesList/SessionListPane.h"

#include "OrvaneAppCore/Application/AppViewModel.h"
#include "OrvaneAppCore/Stores/NotesStore.h"
#include "OrvaneClient/Api/ErrorPresentation.h"
#include "OrvaneClient/Presentation/SessionListPaging.h"
#include "OrvaneClient/Presentation/TaskCancellation.h"
#include "OrvaneClient/Presentation/TrashResidencyCopy.h"

#include <QPointer>

#include <exception>

using namespace Qt::StringLiterals;

namespace orvane {

TrashModel::TrashModel(AppViewModel& model, QObject* parent) : QObject(parent), m_model(model), m_rows(this)
{
    connect(&m_rows, &StoreListModelBase::countChanged, this, &TrashModel::loadStateChanged);
    // Also fires for the revision bump made by restoreSession, so a restore is followed by a
    // refetch while the trash is shown.
    connect(&m_model, &AppViewModel::sessionsRevisionChanged, this, &TrashModel::restartRefresh);
}

TrashModel::~TrashModel() = default;

SessionScope TrashModel::scope()
{
    SessionScope scope;
    scope.surface = SessionSurface::library;
    scope.folderScope = FolderScope::all();
    scope.deleted = true;
    return scope;
}

QString TrashModel::listState() const
{
    return SessionListPane::stateName(loadState());
}

QString TrashModel::residencyMessage()
{
    return TrashResidencyCopy::sentence();
}

void TrashModel::selectText(const QString& sessionID)
{
    setSelected(sessionID.isEmpty() ? std::nullopt : std::optional(sessionID));
}

void TrashModel::appear()
{
    m_shown = true;
    // Forgets the last revision, so showing the trash again reloads it even when the revision has
    // not moved.
    m_refreshedRevision = -1;
    restartRefresh();
}

void TrashModel::disappear()
{
    m_shown = false;
    // Outdates the refresh in flight: its check turns false and a late error is dropped. A running
    // loadMore does not look at this number.
    ++m_generation;
}

void TrashModel::restartRefresh()
{
    if (!m_shown || m_refreshedRevision == m_model.sessionsRevision())
        return;
    // Noted before the fetch ends, so a failed refresh is not retried for the same revision; the
    // next appear or revision change does that.
    m_refreshedRevision = m_model.sessionsRevision();
    ++m_generation;
    refresh();
}

QCoro::Task<void> TrashModel::refresh()
{
    const QPointer<TrashModel> self(this);
    const quint64 generation = m_generation;
    setRefreshFailedMessage(std::nullopt);
    // Sized by the rows already held, so that a refresh of a list scrolled past its first page
    // does not cut it back to that page.
    const qint64 pages = SessionListPaging::pagesToCover(sessions().size());
    std::optional<SessionListPage> page;
    try {
        QCoro::Task<std::optional<SessionListPage>> fetch = SessionListPane::fetchPages(
            m_model, scope(), pages, [self, generation] { return self && generation == self->m_generation; });
        page = co_await std::move(fetch);
        if (!page)
            co_return;
    } catch (...) {
        const std::exception_ptr error = std::current_exception();
        // The pointer is tested first, because the generation can only be read from a living
        // model. Outdated and cancelled fetches leave no error message.
        if (!self || generation != self->m_generation || TaskCancellation::isCancellation(error))
            co_return;
        self->setRefreshFailedMessage(ErrorPresentation::message(error));
        co_return;
    }
    QList<SessionListItem> accumulated = std::move(page->items);
    m_total = page->total;
    // Read before the rows are moved away below. With 100 items of a total of 250 this is true;
    // with 250 of 250 it is false.
    m_hasMore = accumulated.size() < m_total;
    m_hasLoaded = true;
    m_rows.replace(std::move(accumulated));
    // A first load of an empty trash sets m_hasLoaded while the count stays 0, so countChanged
    // alone cannot be relied on here.
    Q_EMIT loadStateChanged();
}

QCoro::Task<void> TrashModel::loadMore()
{
    if (!m_hasMore || m_isLoadingMore || sessions().isEmpty())
        co_return;
    const QPointer<TrashModel> self(this);
    m_isLoadingMore = true;
    const qint64 offset = sessions().size();
    try {
        QCoro::Task<SessionListPage> fetch = m_model.fetchSessions(scope(), offset, pageSize);
        const SessionListPage page = co_await std::move(fetch);
        // The page fits only behind the rows it was asked for. If a restore shrank the list from
        // 100 to 99 meanwhile, the page for offset 100 would leave a gap, so it is dropped.
        if (self && self->sessions().size() == offset) {
            QList<SessionListItem> next = self->sessions();
            next.append(page.items);
            self->m_rows.replace(std::move(next));
            self->m_total = page.total;
            // An empty page ends the paging even if the total promises more; otherwise the call at
            // the end of this method could ask for it endlessly.
            self->m_hasMore = self->sessions().size() < page.total && !page.items.isEmpty();
        }
    } catch (...) {
        // The list asks again when it next scrolls.
        if (self)
            self->m_isLoadingMore = false;
        // Leaves without calling showRowsThrough, so a failing fetch does not repeat itself in a
        // loop.
        co_return;
    }
    if (!self)
        co_return;
    // Must be cleared before showRowsThrough, since loadMore returns at once while it is set.
    m_isLoadingMore = false;
    // A user waiting at the end of a short page is still near the end.
    showRowsThrough(m_lastVisibleRow);
}

void TrashModel::showRowsThrough(int lastVisibleIndex)
{
    m_lastVisibleRow = lastVisibleIndex;
    if (m_hasMore && SessionListPaging::asksForNextPage(lastVisibleIndex, sessions().size()))
        loadMore();
}

void TrashModel::restore(const QString& sessionID)
{
    restoreSession(sessionID);
}

// Takes the ID by value: the coroutine's frame then owns it across the suspension, when the
// caller's string may be gone.
QCoro::Task<void> TrashModel::restoreSession(QString sessionID)
{
    const QPointer<TrashModel> self(this);
    setRestore(sessionID, std::nullopt);
    try {
        co_await m_model.notesStore().restoreSession(sessionID);
    } catch (...) {
        if (self)
            self->setRestore(std::nullopt, ErrorPresentation::message(std::current_exception()));
        co_return;
    }
    if (!self)
        co_return;
    // Worked out after the wait, from the rows and selection of this moment, so a refresh that
    // landed meanwhile is not undone.
    SessionListPane::Removal removal = SessionListPane::remove(sessions(), sessionID, m_selectedSessionID);
    setSelected(removal.selection);
    m_rows.replace(std::move(removal.rows));
    m_model.setSessionsRevision(m_model.sessionsRevision() + 1);
    // Clears the busy ID but keeps the current error, which another restore may have set while
    // this one waited.
    if (self)
        self->setRestore(std::nullopt, self->m_restoreError);
}

void TrashModel::setSelected(std::optional<QString> value)
{
    if (value == m_selectedSessionID)
        return;
    m_selectedSessionID = std::move(value);
    Q_EMIT selectedSessionIDChanged();
}

void TrashModel::setRefreshFailedMessage(std::optional<QString> value)
{
    if (value == m_refreshFailedMessage)
        return;
    m_refreshFailedMessage = std::move(value);
    Q_EMIT loadStateChanged();
}

void TrashModel::setRestore(std::optional<QString> busyID, std::optional<QString> error)
{
    if (busyID == m_busyID && error == m_restoreError)
        return;
    m_busyID = std::move(busyID);
    m_restoreError = std::move(error);
    Q_EMIT restoreChanged();
}

} // namespace orvane
