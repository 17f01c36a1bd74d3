#include "Compose/SessionComposeModel.h"

#include "OrvaneClient/Presentation/SessionDetailChoice.h"

namespace orvane {

SessionComposeModel::SessionComposeModel(AppViewModel& model, SessionListItem session, QObject* parent)
    : QObject(parent),
      m_model(&model),
      m_session(std::move(session)),
      m_actions(new SessionComposeActions(*this)),
      m_header(new SessionComposeHeader(*this)),
      m_templates(new SessionComposeTemplates(*this)),
      m_transcript(new SessionComposeTranscript(*this)),
      m_controls(new SessionComposeControls(*this)),
      m_failure(new SessionComposeFailure(*this))
{
    // The sections read the session; the controls also read the title's
    // save, the chosen templates and the busy state, and the failure block
    // the inputs an action dropped.
    connect(this, &SessionComposeModel::sessionChanged, m_header, &SessionComposeHeader::changed);
    connect(this, &SessionComposeModel::sessionChanged, m_templates, &SessionComposeTemplates::changed);
    connect(this, &SessionComposeModel::sessionChanged, m_controls, &SessionComposeControls::changed);
    connect(this, &SessionComposeModel::sessionChanged, m_failure, &SessionComposeFailure::changed);
    // Whether a transcript can be shown follows the session's state: a
    // recording that stopped offers it before the next transcript arrives.
    connect(this, &SessionComposeModel::sessionChanged, m_transcript, &SessionComposeTranscript::changed);
    connect(m_header, &SessionComposeHeader::titleChanged, m_controls, &SessionComposeControls::changed);
    connect(m_templates, &SessionComposeTemplates::changed, m_controls, &SessionComposeControls::changed);
    connect(m_actions, &SessionComposeActions::changed, m_controls, &SessionComposeControls::changed);
    connect(m_actions, &SessionComposeActions::changed, m_failure, &SessionComposeFailure::changed);
    connect(m_controls, &SessionComposeControls::generated, this, &SessionComposeModel::generated);
    connect(m_actions, &SessionComposeActions::discarded, this, &SessionComposeModel::discarded);
    // The panel opened or closed, or a transcript came to show or went.
    connect(m_transcript, &SessionComposeTranscript::changed, this, &SessionComposeModel::updateToolbar);
}

SessionComposeModel::~SessionComposeModel()
{
    // Another session was picked: a title typed and not yet saved is saved
    // still; the save outlives the model.
    m_header->cancelTitleRest();
    m_header->submitTitle();
    // The view may let go of the model without telling it that it left.
    if (m_toolbar)
        m_toolbar->release(m_toolbarToken);
}

void SessionComposeModel::setSession(SessionListItem session)
{
    if (session == m_session)
        return;
    const bool becameTranscribed =
        session.status.kind() == SessionStatus::transcribed && m_session.status.kind() != SessionStatus::transcribed;
    const bool wasFailure = content() == Content::Failure;
    m_session = std::move(session);
    if (becameTranscribed)
        m_transcript->sessionTranscribed();
    Q_EMIT sessionChanged();
    // A session on screen whose source just failed shows the block, which
    // needs the failed input for its reason and its retry.
    if (m_onScreen && !wasFailure && content() == Content::Failure)
        m_failure->load();
    m_transcript->restartLiveRefresh();
}

SessionComposeModel::Content SessionComposeModel::content() const
{
    const auto& state = m_session.presentation.state;
    if (SessionDetailChoice::forState(state, !m_session.notes.isEmpty()) == SessionDetailChoice::Surface::failure)
        return Content::Failure;
    if (state == PresentationState::empty)
        return Content::EmptyRecording;
    return Content::Compose;
}

RecordingPresentation SessionComposeModel::recordingPresentation() const
{
    return SessionComposeControls::recordingPresentation(m_session);
}

SessionComposeModel::Footer SessionComposeModel::footer() const
{
    const RecordingPresentation presentation = recordingPresentation();
    if (presentation.isRemote() && !presentation.offersTemplatePicker())
        return Footer::Paused;
    return m_session.presentation.state == PresentationState::paused ? Footer::Paused : Footer::Generate;
}

bool SessionComposeModel::showsComposeColumn() const
{
    const RecordingPresentation presentation = recordingPresentation();
    return !presentation.isRemote() || presentation.offersTemplatePicker();
}

SessionDetailToolbarModel::Snapshot SessionComposeModel::toolbarSnapshot() const
{
    SessionDetailToolbarModel::Snapshot snapshot;
    snapshot.kind = SessionDetailToolbarModel::Kind::compose;
    snapshot.transcriptIsActive = m_transcript->isShown();
    snapshot.transcriptIsAvailable = m_transcript->isAvailable();
    return snapshot;
}

SessionDetailToolbarModel::Actions SessionComposeModel::toolbarActions() const
{
    SessionDetailToolbarModel::Actions actions;
    actions.toggleTranscript = [transcript = QPointer<SessionComposeTranscript>(m_transcript)] {
        if (transcript)
            transcript->toggle();
    };
    return actions;
}

void SessionComposeModel::updateToolbar()
{
    if (m_toolbar && m_onScreen)
        m_toolbar->update(m_toolbarToken, toolbarSnapshot(), toolbarActions());
}

void SessionComposeModel::appear()
{
    m_onScreen = true;
    if (m_toolbar)
        m_toolbar->claim(m_toolbarToken, toolbarSnapshot(), toolbarActions());
    if (content() == Content::Failure)
        m_failure->load();
    m_transcript->restartLiveRefresh();
}

void SessionComposeModel::disappear()
{
    // A title typed but not yet saved is saved as the pane leaves.
    m_header->cancelTitleRest();
    if (m_onScreen)
        m_header->submitTitle();
    m_onScreen = false;
    m_transcript->stopLiveRefresh();
    if (m_toolbar)
        m_toolbar->release(m_toolbarToken);
}

} // namespace orvane
