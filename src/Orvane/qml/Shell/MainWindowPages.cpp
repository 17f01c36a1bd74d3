/*
 * Builds the objects behind the main window's pages and keeps the detail side in step with the
 * notes list. A change of selection or load state runs followSelection(), which hands the selected
 * session to the long-lived note pane and then lets followCompose() keep, replace or drop the
 * compose pane. Both panes use one toolbar, so it has to change hands when the compose pane comes
 * or goes. Deletions in either pane go back to the list as a session id.
 */
#include "Shell/MainWindowPages.h"

#include "OrvaneClient/Presentation/OriginPresentation.h"

#include <QQmlEngine>

namespace orvane {

MainWindowPages::MainWindowPages(AppViewModel& model, QObject* parent)
    : QObject(parent),
      m_model(&model),
      m_notes(new NotesHistoryModel(model, this)),
      m_detailToolbar(new SessionDetailToolbarModel(this)),
      m_noteDetail(NoteDetailPane::forModel(model, SessionListItem{}, this)),
      m_trash(new TrashModel(model, this)),
      m_live(new LiveRecording(LiveRecording::sourcesOf(model), this)),
      m_banner(new RecordingBannerModel(*m_live, &model, this))
{
    // The detail follows the list's selection before the list's detail
    // column shows it, so it never appears with the previous session.
    connect(m_notes, &NotesHistoryModel::selectedSessionIDChanged, this, &MainWindowPages::followSelection);
    // A reload hands both panes the newer copy of their session: a recording
    // that stopped, a title the back-end gave, a note that arrived.
    connect(m_notes, &NotesHistoryModel::loadStateChanged, this, &MainWindowPages::followSelection);
    m_noteDetail->setToolbar(m_detailToolbar);
    // The connections above report only later changes, so a selection the list already has is
    // taken up here.
    followSelection();
    connect(m_noteDetail, &NoteDetailPane::deleted, this, [this] { m_notes->detailDeleted(m_noteDetail->recording().id); });
    connect(m_noteDetail, &NoteDetailPane::renamed, m_notes, &NotesHistoryModel::detailRenamed);
    connect(m_notes, &NotesHistoryModel::openSessionRequested, this, &MainWindowPages::openSessionRequested);
}

MainWindowPages::~MainWindowPages() = default;

SessionListItem MainWindowPages::session(const QString& sessionID) const
{
    for (const SessionListItem& row : m_notes->sessions())
        if (row.id == sessionID)
            return row;
    SessionListItem alone;
    alone.id = sessionID;
    return alone;
}

SharedWithMeModel* MainWindowPages::sharedWithMe(QObject* pane)
{
    if (!pane)
        return nullptr;
    // The pane's direct child doubles as the cache: a second call for the same pane returns the
    // first model.
    if (auto* own = pane->findChild<SharedWithMeModel*>(QString(), Qt::FindDirectChildrenOnly))
        return own;
    auto* made = new SharedWithMeModel(*m_model, pane);
    // Keeps the QML engine from garbage-collecting an object that the pane already owns as its
    // parent.
    QQmlEngine::setObjectOwnership(made, QQmlEngine::CppOwnership);
    return made;
}

SharePanelModel* MainWindowPages::sharePanel(QObject* panel, const QString& noteID)
{
    return SharePanelModel::forPanel(*m_model, panel, noteID);
}

void MainWindowPages::followSelection()
{
    const std::optional<SessionListItem> selected = m_notes->selectedSession();
    // With nothing selected the note pane keeps its last recording, while the compose pane is
    // still dropped below.
    if (selected)
        m_noteDetail->setRecording(*selected);
    followCompose(selected);
}

void MainWindowPages::followCompose(const std::optional<SessionListItem>& selected)
{
    const bool composes =
        selected && selected->detailSurface(OriginPresentation::thisClientOrigin()) != SessionDetailChoice::Surface::note;
    // The same session is updated in place, so the view keeps the object it is bound to and no
    // composeChanged() is emitted.
    if (composes && m_compose && m_compose->sessionID() == selected->id) {
        m_compose->setSession(*selected);
        return;
    }
    const bool composed = m_compose != nullptr;
    // Deferred because a signal of this very pane can lead here, as when a discard changes the
    // list's selection. The pointer is cleared by hand since the object lives on until the event
    // loop runs.
    if (m_compose)
        m_compose->deleteLater();
    m_compose = nullptr;
    // The note on screen again takes back the toolbar the compose pane had.
    if (composed && !composes)
        m_noteDetail->claimToolbar();
    if (composes) {
        m_compose = new SessionComposeModel(*m_model, *selected, this);
        m_compose->setToolbar(m_detailToolbar);
        connect(m_compose, &SessionComposeModel::generated, m_model,
                [model = m_model] { model->setSessionsRevision(model->sessionsRevision() + 1); });
        // The id is captured by value, so a late discard still names the session this pane was
        // made for.
        connect(m_compose, &SessionComposeModel::discarded, this, [this, id = selected->id] { m_notes->detailDeleted(id); });
    }
    Q_EMIT composeChanged();
}

} // namespace orvane
