/*
 * Joins the parts of the notes list into one object for the view: their change signals are sent on
 * as this object's own, and calls go to the part concerned. It also runs the live refresh, which
 * exists only between appear() and disappear(). A change of folder, filter or sessions revision
 * ends in restartLiveRefresh(), which replaces the running refresh when its key differs. Raising
 * the model's revision is therefore enough to make a shown list load again.
 */
#include "NotesList/NotesHistoryModel.h"

#include "NotesList/SessionListPane.h"

#include "OrvaneAppCore/Application/AppViewModel.h"
#include "OrvaneAppCore/Stores/LiveRefresh.h"
#include "OrvaneClient/Presentation/OriginPresentation.h"
#include "OrvaneClient/Presentation/StatusPresentation.h"
#include "OrvanePlatform/SystemClock.h"

#include <QPointer>

namespace orvane {

// The parts take references to one another, so the members must stay declared in this order: rows
// and filter before selection and loader, and the loader before deletion.
NotesHistoryModel::NotesHistoryModel(AppViewModel& model, QObject* parent)
    : QObject(parent),
      m_model(model),
      m_rows(this),
      m_filter(model),
      m_selection(model, m_rows),
      m_loader(model, m_rows, m_filter, m_selection),
      m_deletion(model, m_rows, m_loader),
      m_filing(model, m_rows)
{
    // The subtitle and the refresh banner also depend on the number of rows, so a changed count is
    // reported as a changed load state.
    connect(&m_rows, &StoreListModelBase::countChanged, this, &NotesHistoryModel::loadStateChanged);
    connect(&m_model, &AppViewModel::selectedFolderChanged, this, [this] {
        Q_EMIT folderChanged();
        restartLiveRefresh();
    });
    connect(&m_model, &AppViewModel::sessionsRevisionChanged, this, &NotesHistoryModel::restartLiveRefresh);
    connect(&m_model, &AppViewModel::foldersChanged, this, &NotesHistoryModel::foldersChanged);
    connect(&m_model, &AppViewModel::needsYouCountChanged, this, &NotesHistoryModel::needsYouChanged);

    connect(&m_filter, &NotesListFilter::needsYouChanged, this, &NotesHistoryModel::needsYouChanged);
    connect(&m_filter, &NotesListFilter::needsYouChanged, this, &NotesHistoryModel::restartLiveRefresh);
    connect(&m_selection, &NotesListSelection::sessionIDChanged, this, &NotesHistoryModel::selectedSessionIDChanged);
    connect(&m_selection, &NotesListSelection::showsSharePanelChanged, this, &NotesHistoryModel::showsSharePanelChanged);
    connect(&m_loader, &NotesListLoader::loadStateChanged, this, &NotesHistoryModel::loadStateChanged);
    connect(&m_loader, &NotesListLoader::isLoadingMoreChanged, this, &NotesHistoryModel::isLoadingMoreChanged);
    connect(&m_deletion, &NotesListDeletion::pendingChanged, this, &NotesHistoryModel::pendingDeleteChanged);
    connect(&m_filing, &NotesListFiling::newFolderSessionChanged, this, &NotesHistoryModel::newFolderSessionChanged);
    connect(&m_filing, &NotesListFiling::folderErrorChanged, this, &NotesHistoryModel::folderErrorChanged);
}

NotesHistoryModel::~NotesHistoryModel()
{
    stopLiveRefresh();
}

QString NotesHistoryModel::selectedTitle() const
{
    const std::optional<SessionListItem> session = selectedSession();
    return session ? SessionRows::text(*session).title : QString();
}

QString NotesHistoryModel::selectedDetailSurface() const
{
    const std::optional<SessionListItem> session = selectedSession();
    if (!session)
        return {};
    return SessionDetailChoice::name(session->detailSurface(OriginPresentation::thisClientOrigin()));
}

QString NotesHistoryModel::listState() const
{
    return SessionListPane::stateName(m_loader.loadState());
}

void NotesHistoryModel::appear()
{
    m_shown = true;
    restartLiveRefresh();
}

void NotesHistoryModel::disappear()
{
    m_shown = false;
    stopLiveRefresh();
    m_model.setSelectedNoteSessionID(std::nullopt);
}

void NotesHistoryModel::stopLiveRefresh()
{
    if (m_liveRefresh)
        m_liveRefresh->cancel();
    m_liveRefresh.reset();
    m_liveKey.clear();
}

void NotesHistoryModel::restartLiveRefresh()
{
    if (!m_shown)
        return;
    // With the scope key unchanged, a revision going from 3 to 4 turns the ending ":3" into ":4"
    // and so starts a new refresh. Signals that leave the key as it was do not disturb the running
    // one.
    const QString key = scopeKey() + u':' + QString::number(m_model.sessionsRevision());
    if (key == m_liveKey && m_liveRefresh)
        return;
    // Stopping clears the key, so the new one is stored only afterwards. The same clearing makes
    // appear() start afresh after disappear(), even when nothing has changed.
    stopLiveRefresh();
    m_liveKey = key;
    CancellationToken token;
    m_liveRefresh = token;
    // The callbacks are held by a task that may still run once this object is gone, so both check
    // the pointer first.
    const QPointer<NotesHistoryModel> self(this);
    Clock* clock = m_model.platform().continuousClock;
    // The system's continuous clock stands in when the platform supplies none. The last callback
    // turns true once no listed session is in progress, or this object is gone.
    LiveRefresh::runForView(
        clock ? *clock : static_cast<Clock&>(SystemClock::continuous()), true, std::nullopt,
        [self]() -> QCoro::Task<void> {
            if (self)
                co_await self->m_loader.load();
        },
        [self] { return !self || !StatusPresentation::anyNonTerminal(self->sessions()); }, token);
}

void NotesHistoryModel::reload()
{
    m_loader.load();
}

QVariantList NotesHistoryModel::folderMenu(const QString& sessionID) const
{
    // The menu leaves out the folder being shown, not the session's own, so the session makes no
    // difference.
    Q_UNUSED(sessionID)
    return m_filing.folderMenu();
}

void NotesHistoryModel::openInWindow(const QString& sessionID)
{
    if (const std::optional<SessionListItem> session = m_rows.item(sessionID))
        Q_EMIT openSessionRequested(*session);
}

void NotesHistoryModel::detailDeleted(const QString& sessionID)
{
    // The row goes first, without waiting for the back-end; the raised revision then makes a shown
    // list load again.
    m_loader.removeLocally(sessionID);
    m_model.setSessionsRevision(m_model.sessionsRevision() + 1);
}

void NotesHistoryModel::detailRenamed()
{
    m_loader.load();
}

} // namespace orvane
