/*
 * Holds one session and keeps the header, note area, references, player and toolbar in step with
 * it. Changes to the pane's state end in touch(), which updates the followers and then emits
 * changed. Appearing, or receiving another session while on screen, starts loadSession(); a new
 * sessions revision runs refreshSessionContent() instead. These loads are coroutines that can
 * outlive the pane, so they hold a QPointer and check it after a wait before using members.
 */
#include "NoteDetail/NoteDetailPane.h"

#include "NoteDetail/NoteDetailLogging.h"

#include "OrvaneAppCore/Application/AppViewModel.h"
#include "OrvaneAppCore/Stores/NotesStore.h"
#include "OrvaneClient/Presentation/PostStopPresentation.h"
#include "OrvanePlatform/OrvaneError.h"
#include "OrvanePlatform/SystemClock.h"

#include <QNetworkAccessManager>

using namespace Qt::StringLiterals;

namespace orvane {

QString NoteDetailPane::viewingOrigin()
{
    return u"mac_app"_s;
}

// The pointer is a parameter, so it lives in the coroutine's own frame and stays usable after the
// lambda that made the call has returned.
QCoro::Task<std::optional<QList<TranscriptSegment>>> NoteDetailPane::transcriptOf(QPointer<NoteDetailPane> self)
{
    if (!self)
        co_return std::nullopt;
    co_return co_await self->m_references->transcriptOnDemand();
}

QCoro::Task<void> NoteDetailPane::loadSessionOf(QPointer<NoteDetailPane> self)
{
    if (self)
        co_await self->loadSession();
}

NoteDetailPane* NoteDetailPane::forModel(AppViewModel& model, SessionListItem recording, QObject* parent)
{
    auto* pane = new NoteDetailPane(NoteDetailServices::of(model), std::move(recording), parent);
    pane->m_app = &model;
    // A new revision fetches content again, while the two signals below only make listeners read
    // the pane's values anew.
    connect(&model, &AppViewModel::sessionsRevisionChanged, pane, &NoteDetailPane::sessionsRevisionChanged);
    connect(&model, &AppViewModel::recordingStateChanged, pane, &NoteDetailPane::changed);
    connect(&model, &AppViewModel::lastFinishedSessionIDChanged, pane, &NoteDetailPane::changed);
    return pane;
}

AppViewModel* NoteDetailPane::app() const
{
    return m_app;
}

// The services must carry a notes store, since it is dereferenced here. The parts receive a pane
// still under construction, so their constructors must not rely on members initialised later.
NoteDetailPane::NoteDetailPane(Services services, SessionListItem recording, QObject* parent)
    : QObject(parent),
      m_services(std::move(services)),
      m_recording(std::move(recording)),
      m_header(new NoteDetailHeader(*this)),
      m_content(new NoteDetailContent(*this)),
      m_references(new NoteDetailReferences(*this)),
      m_actions(new NoteDetailActions(*this)),
      m_recordingDetails(new RecordingDetailsForm(*m_services.notesStore, this))
{
    if (!m_services.continuousClock)
        m_services.continuousClock = &SystemClock::continuous();
    if (!m_services.network)
        m_services.network = new QNetworkAccessManager(this);
    // Whether the recording details show depends on both the pane and the form, so both signals
    // lead here. The stored flag is flipped only when it differs from the computed value, so the
    // signal marks real changes.
    const auto followRecordingDetails = [this] {
        if (showsRecordingDetails() == m_showsRecordingDetails)
            return;
        m_showsRecordingDetails = !m_showsRecordingDetails;
        Q_EMIT showsRecordingDetailsChanged();
    };
    connect(this, &NoteDetailPane::changed, this, followRecordingDetails);
    connect(m_recordingDetails, &RecordingDetailsForm::changed, this, followRecordingDetails);
    QPointer<NoteDetailPane> self(this);
    m_content->document()->setResolveSegments([self] { return transcriptOf(self); });
    connect(m_content->document(), &CitedNoteDocument::jumpRequested, m_references, &NoteDetailReferences::jumpToCitation);
}

// The tasks end while every part they reach is still whole.
NoteDetailPane::~NoteDetailPane()
{
    m_selection.stopLiveRefresh();
    m_sessionLoad.cancel();
}

void NoteDetailPane::setRecording(SessionListItem recording)
{
    // The comparisons have to come before the move below, which overwrites the old recording.
    const bool otherSession = recording.id != m_recording.id;
    const bool otherPresentation = recording.presentation != m_recording.presentation;
    const bool otherNotes = recording.notes != m_recording.notes;
    // What was typed for the session on screen is saved before the pane
    // takes the next one and its title and fields replace the typed ones.
    if (otherSession) {
        m_header->saveBeforeLeaving();
        m_recordingDetails->saveBeforeLeaving();
    }
    m_recording = std::move(recording);
    // On screen, the new session is loaded at once, and loadSession() takes up its title, so the
    // steps below for an updated session are skipped.
    if (otherSession && m_onScreen) {
        QPointer<NoteDetailPane> self(this);
        m_sessionLoad.start(m_recording.id, [self](CancellationToken) { return loadSessionOf(self); });
        m_toolbar.publish(true);
        touch();
        return;
    }
    // Off screen, nothing is fetched; appear() loads the session later.
    if (otherSession)
        return touch();
    m_header->followNewerTitle();
    if (otherNotes && m_onScreen)
        m_selection.followNewerNotes();
    const std::optional<PresentationState>& state = m_recording.presentation.state;
    // Inputs are fetched again when the state has changed to one past recording and transcribing
    // and no transcript is held. Going from transcribing to ready without segments reloads; going
    // from ready to transcribing does not.
    if (otherPresentation && !m_references->segments() && state && *state != PresentationState::recording &&
        *state != PresentationState::paused && *state != PresentationState::transcribing) {
        (void)reloadInputs();
    }
    touch();
}

void NoteDetailPane::appear()
{
    if (m_onScreen)
        return;
    // Set before the calls below, because restartTitleDebounce() does nothing while the pane is
    // off screen.
    m_onScreen = true;
    QPointer<NoteDetailPane> self(this);
    m_sessionLoad.start(m_recording.id, [self](CancellationToken) { return loadSessionOf(self); });
    m_selection.stopLiveRefresh();
    m_selection.restartLiveRefresh();
    m_toolbar.publish(true);
    m_header->restartTitleDebounce();
}

void NoteDetailPane::disappear()
{
    // Must come before m_onScreen is cleared, as the header submits a pending title only if the
    // pane was on screen.
    m_header->leave(m_onScreen);
    m_recordingDetails->saveBeforeLeaving();
    m_onScreen = false;
    m_sessionLoad.cancel();
    m_selection.stopLiveRefresh();
    m_toolbar.release();
}

void NoteDetailPane::claimToolbar()
{
    if (m_onScreen)
        m_toolbar.publish(true);
}

void NoteDetailPane::setShowAddNoteSheet(bool shown)
{
    if (m_showAddNoteSheet == shown)
        return;
    m_showAddNoteSheet = shown;
    touch();
}

// Call this after changing the pane's state. The followers are updated before changed is emitted,
// so listeners find them already in step.
void NoteDetailPane::touch()
{
    m_content->followNote();
    m_player.follow(m_inputs, *m_services.notesStore, suggestedFilename(), *m_services.network);
    m_selection.restartLiveRefresh();
    if (m_onScreen)
        m_toolbar.follow();
    Q_EMIT changed();
}

bool NoteDetailPane::recordsThisSession() const
{
    // Without the service function the answer is no, as for a session that is not being recorded.
    return m_services.recordingPhaseSessionID && m_services.recordingPhaseSessionID() == m_recording.id;
}

bool NoteDetailPane::savesThisSession() const
{
    // Being the stopped session is not enough: its state must also still count as settling, so
    // this ends by itself as the state moves on.
    if (!m_services.stoppedSessionID || m_services.stoppedSessionID() != m_recording.id)
        return false;
    const std::optional<PostStopWord> word = PostStopPresentation::word(m_recording.presentation.state);
    return word && word->isSettling();
}

QString NoteDetailPane::suggestedFilename() const
{
    // The session's title comes first, then the selected note's, then a general word, so there is
    // a name to suggest even for an untitled session.
    if (m_recording.title)
        return *m_recording.title;
    if (const auto item = selectedNoteItem())
        return NoteDetailHeader::noteItemTitle(*item);
    return tr("opptak");
}

void NoteDetailPane::selectNote(const QString& noteID)
{
    if (selectedNoteID() == noteID)
        return;
    m_selection.select(noteID);
}

// ---- loading and refresh

void NoteDetailPane::reset()
{
    m_references->reset();
    m_inputs.clear();
    // Tells an empty list that has not been fetched yet from a session found to have no inputs.
    m_inputsResolved = false;
    m_header->clearTitleStatus();
    m_selection.clear();
    m_actions->clearExportError();
}

QCoro::Task<QList<SessionInput>> NoteDetailPane::fetchInputs(NotesStore& store, QString sessionID)
{
    QList<SessionInput> inputs;
    try {
        inputs = co_await store.sessionInputs(sessionID);
    } catch (const std::exception& error) {
        // A failure is logged and yields an empty list, so the caller carries on with the rest of
        // the load.
        qCInfo(lcNoteDetail).noquote() << u"inputs of session=%1 failed: %2"_s.arg(sessionID, describeError(error));
    }
    co_return inputs;
}

QCoro::Task<void> NoteDetailPane::loadSession()
{
    QPointer<NoteDetailPane> self(this);
    // The old session's content is cleared first, so nothing of it shows beside the new title
    // while the inputs are fetched.
    reset();
    m_header->takeUpTitle();
    m_selection.selectInitial();

    m_recordingDetails->takeUp(m_recording.id);
    if (!co_await resolveInputs(self))
        co_return;
    // The recording details are loaded only for the session being recorded, and that wait needs
    // its own check of the pane.
    if (recordsThisSession()) {
        co_await m_recordingDetails->load(m_recording.id);
        if (!self)
            co_return;
    }
    co_await m_references->loadOpenSection(true);
}

// The caller must pass a live pane, as it is used before the first wait. False means that the pane
// went away meanwhile and must not be touched.
QCoro::Task<bool> NoteDetailPane::resolveInputs(QPointer<NoteDetailPane> self)
{
    NotesStore& store = *self->m_services.notesStore;
    const QString sessionID = self->m_recording.id;
    self->m_inputsResolved = false;
    const QList<SessionInput> inputs = co_await fetchInputs(store, sessionID);
    if (!self)
        co_return false;
    self->m_inputs = inputs;
    self->m_inputsResolved = true;
    self->touch();
    co_return true;
}

QCoro::Task<void> NoteDetailPane::reloadInputs()
{
    QPointer<NoteDetailPane> self(this);
    // The transcript is loaded only after the inputs are in place.
    if (co_await resolveInputs(self))
        co_await m_references->loadTranscript();
}

void NoteDetailPane::sessionsRevisionChanged()
{
    (void)refreshSessionContent();
}

QCoro::Task<void> NoteDetailPane::refreshSessionContent()
{
    QPointer<NoteDetailPane> self(this);
    m_references->forgetLoaded();
    // Cleared before touch(), so listeners learn that the inputs are being fetched again and not
    // only when they arrive.
    m_inputsResolved = false;
    touch();
    if (!co_await resolveInputs(self))
        co_return;
    co_await reloadNote();
    if (!self)
        co_return;
    co_await m_references->loadOpenSection(false);
}

} // namespace orvane
