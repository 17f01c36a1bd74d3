/*
 * Follows one trial recording from start to finished note and derives the page's face from the
 * session phase. A phase change first lets the page adopt a recording, then recomputes the face:
 * Intro without a trial, Recording while it runs, Result afterwards. Entering Result starts a
 * polling wait that fetches the note until it settles or the deadline passes. Coroutines are
 * static and hold weak pointers, since the page may close while they are suspended.
 */
#include "Onboarding/ProofStepModel.h"

#include "Onboarding/PermissionsStepModel.h"
#include "OrvaneAppCore/Application/AppViewModel.h"
#include "OrvaneAppCore/Stores/LiveRefresh.h"
#include "OrvaneAppCore/Stores/NotesStore.h"
#include "OrvaneAppCore/Stores/TemplatesStore.h"
#include "OrvaneAudioCore/AudioLevelScale.h"
#include "OrvaneAudioCore/RecordingDurationFormatter.h"
#include "OrvaneClient/Config/OrvaneBrand.h"
#include "OrvaneClient/Notes/NoteCitations.h"
#include "OrvaneClient/Presentation/ProofPresentation.h"
#include "OrvaneClient/Presentation/SessionFieldValidation.h"
#include "OrvaneClient/Templates/TemplateCategoryPresentation.h"
#include "OrvanePlatform/SystemClock.h"
#include "OrvaneRecordingCore/Coordinator/RecordingCoordinator.h"

#include <memory>

namespace orvane {

using namespace Qt::StringLiterals;

namespace {
QString trialTitle()
{
    return QStringLiteral("Prøveopptak");
}
} // namespace

ProofStepModel::ProofStepModel(AppViewModel& app, QObject* parent) : QObject(parent), m_app(&app)
{
    m_tick.setInterval(500);
    m_tick.setTimerType(Qt::PreciseTimer);
    connect(&m_tick, &QTimer::timeout, this, &ProofStepModel::tick);
    connect(&app.session(), &SessionCoordinator::phaseChanged, this, &ProofStepModel::phaseChanged);
    connect(&app, &AppViewModel::startErrorChanged, this, &ProofStepModel::changed);
    // News about the sessions while the result shows starts the wait afresh, with the full
    // deadline again.
    connect(&app, &AppViewModel::sessionsRevisionChanged, this, [this] {
        if (m_face == Face::Result)
            restartWait();
    });
    RecordingCoordinator& recording = app.recording();
    connect(&recording, &RecordingCoordinator::micLevelChanged, this, &ProofStepModel::levelChanged);
    connect(&recording, &RecordingCoordinator::systemLevelChanged, this, &ProofStepModel::levelChanged);
    connect(&recording, &RecordingCoordinator::isPausedChanged, this, &ProofStepModel::levelChanged);
    // The current recording is noted before `adopt` runs. No start of ours is in flight yet, so a
    // recording found here is shown but not owned.
    m_lastRecordingSessionID = recordingSessionID();
    adopt();
    faceMayHaveChanged();
}

ProofStepModel::~ProofStepModel()
{
    // The wait is cancelled first, so a poll still in flight reports nothing to a page on its way
    // out. A page closed on its result then does the same handover as one that changes face.
    if (m_wait)
        m_wait->cancel();
    if (m_face == Face::Result)
        leaveResultFace();
}

std::optional<UserTemplate> ProofStepModel::trialTemplate(const QList<UserTemplate>& templates)
{
    std::optional<UserTemplate> dictation = TemplateCategoryPresentation::dictationTemplate(templates);
    if (!dictation)
        return std::nullopt;
    // A template without a schema counts as having no fields. The check runs against no values at
    // all, so one required field is enough to give nullopt and lead to a plain recording.
    const QList<SchemaFieldEntry> schema = dictation->inputSchema.value_or(QList<SchemaFieldEntry>());
    if (!SessionFieldValidation::missingRequiredLabels(schema, {}).isEmpty())
        return std::nullopt;
    return dictation;
}

std::optional<QString> ProofStepModel::recordingSessionID() const
{
    if (!m_app)
        return std::nullopt;
    if (const auto* recording = m_app->session().phase().as<SessionPhase::Recording>())
        return recording->sessionID;
    return std::nullopt;
}

// Gives the running recording's id if it can be this page's trial. Both ids must be filled in, and
// once a trial is adopted other recordings are ignored: with "A" adopted and "B" running the
// answer is nullopt, and the page stays on A's result.
std::optional<QString> ProofStepModel::activeTrialSessionID() const
{
    if (!m_app)
        return std::nullopt;
    const auto* recording = m_app->session().phase().as<SessionPhase::Recording>();
    if (!recording || recording->sessionID.isEmpty() || recording->inputID.isEmpty())
        return std::nullopt;
    if (m_proofSessionID && *m_proofSessionID != recording->sessionID)
        return std::nullopt;
    return recording->sessionID;
}

ProofStepModel::Face ProofStepModel::face() const
{
    return m_face;
}

QString ProofStepModel::introText()
{
    return tr("Si noen setninger — %1 transkriberer og lager et notat.").arg(OrvaneBrand::displayName());
}

QString ProofStepModel::startError() const
{
    return m_app ? m_app->startErrorText() : QString();
}

bool ProofStepModel::starting() const
{
    return m_app && m_app->session().phase().kind() == SessionPhase::Kind::startingRecording;
}

double ProofStepModel::level() const
{
    return m_app ? AudioLevelScale::meterLevel(m_app->recording().micLevel(), m_app->recording().systemLevel()) : 0.0;
}

bool ProofStepModel::paused() const
{
    return m_app && m_app->recording().isPaused();
}

QString ProofStepModel::elapsedText() const
{
    return RecordingDurationFormatter::format(m_elapsedSnapshot);
}

// Computed anew on each call from the template flag and the last fetched note; the badge, the
// texts and the wait's end all build on it.
ProofState ProofStepModel::proofState() const
{
    return ProofPresentation::state(m_usedTemplate, m_noteContent);
}

QVariantMap ProofStepModel::badge() const
{
    return badgeMap(ProofPresentation::badge(proofState().note));
}

bool ProofStepModel::noteReady() const
{
    return proofState().note.kind == ProofNoteState::Kind::ready;
}

QString ProofStepModel::noteMarkdown() const
{
    const ProofState state = proofState();
    return state.note.kind == ProofNoteState::Kind::ready ? NoteCitations::cleanMarkdown(state.note.markdown) : QString();
}

QString ProofStepModel::failureText() const
{
    const ProofState state = proofState();
    if (state.note.kind != ProofNoteState::Kind::failed)
        return {};
    return state.note.message.value_or(failureFallback());
}

QString ProofStepModel::slowText() const
{
    // The deadline alone is not enough: a note that settles after it takes the sentence away
    // again.
    if (!m_expired || proofState().isSettled)
        return {};
    return slowSentence();
}

QString ProofStepModel::failureFallback()
{
    return tr("Du kan prøve igjen fra Notater.");
}

QString ProofStepModel::slowSentence()
{
    return tr("Dette tar lengre tid enn vanlig. Notatet dukker opp i Notater når det er klart — du kan trygt gå videre.");
}

bool ProofStepModel::ownsActiveRecording() const
{
    // The optionals are compared after `active` is known to hold a value, so two empty ones never
    // count as a match.
    const std::optional<QString> active = activeTrialSessionID();
    return m_ownsTrial && active && active == m_proofSessionID;
}

void ProofStepModel::phaseChanged()
{
    const std::optional<QString> current = recordingSessionID();
    // Adoption is tried when the recording's id changes, not at each phase change. The face is
    // recomputed either way.
    if (current != m_lastRecordingSessionID) {
        m_lastRecordingSessionID = current;
        adopt();
    }
    faceMayHaveChanged();
    Q_EMIT changed();
}

void ProofStepModel::adopt()
{
    // The first adopted session stays for the life of the page; later recordings never replace it.
    if (m_proofSessionID || !m_app)
        return;
    const std::optional<QString> active = activeTrialSessionID();
    if (!active)
        return;
    m_proofSessionID = active;
    // The composer pointing at this session tells that it was started with a template. Ownership
    // depends on timing: a recording that appears while `runStart` is still in flight counts as
    // the page's own.
    m_usedTemplate = m_app->composerSessionID() == active;
    m_ownsTrial = m_ownStartInFlight;
}

void ProofStepModel::faceMayHaveChanged()
{
    // The running trial is asked for first, because the adopted id stays set after recording ends.
    // Id "A" with A running gives Recording; the same id with nothing running gives Result.
    const Face face = activeTrialSessionID() ? Face::Recording : m_proofSessionID ? Face::Result : Face::Intro;
    if (face == m_face)
        return;
    const Face before = m_face;
    // The new face is stored before the app is touched below, so slots run by those calls already
    // see it.
    m_face = face;
    if (before == Face::Result)
        leaveResultFace();
    // The timer runs just while recording; the last snapshot stays when it stops.
    if (face == Face::Recording) {
        m_tick.start();
    } else {
        m_tick.stop();
    }
    if (face == Face::Result) {
        // Entering Result starts the wait, and any other face drops it, so no poll outlives the
        // result it was made for.
        restartWait();
    } else if (m_wait) {
        m_wait->cancel();
        m_wait.reset();
    }
    Q_EMIT changed();
}

// Hands the session over to the notes when the result is left, by a face change or by closing the
// page. Just a trial made with a template is set as pending. The composer is cleared only if it
// still points at this session, so another one is left alone.
void ProofStepModel::leaveResultFace()
{
    if (!m_app)
        return;
    if (m_usedTemplate && m_proofSessionID)
        m_app->setPendingNotesSessionID(m_proofSessionID);
    if (m_app->composerSessionID() == m_proofSessionID)
        m_app->setComposerSessionID(std::nullopt);
}

void ProofStepModel::tick()
{
    if (!m_app)
        return;
    const double elapsed = m_app->recording().capturedElapsed();
    // An unchanged duration emits nothing, which spares QML a new text on every half second.
    if (elapsed == m_elapsedSnapshot)
        return;
    m_elapsedSnapshot = elapsed;
    Q_EMIT elapsedChanged();
}

void ProofStepModel::start()
{
    if (!m_app)
        return;
    // Set before the coroutine starts, since the recording phase may arrive before it returns, and
    // `adopt` reads this flag then.
    m_ownStartInFlight = true;
    (void)runStart(QPointer<ProofStepModel>(this), m_app, trialTemplate(m_app->templatesStore().userTemplates()));
}

QCoro::Task<void> ProofStepModel::runStart(QPointer<ProofStepModel> self, QPointer<AppViewModel> app,
                                           std::optional<UserTemplate> trial)
{
    // Both ways of starting are awaited to their end, so the flag covers the whole start. The
    // outcome of a plain start is not used; the page follows the session phase and the start error
    // instead.
    if (trial) {
        QList<UserTemplate> templates;
        templates.append(*trial);
        co_await app->startComposedRecording(std::optional<QString>(trialTitle()), std::move(templates),
                                             QMap<QString, FieldValue>());
    } else {
        const RecordingActionOutcome outcome = co_await app->startRecording();
        Q_UNUSED(outcome);
    }
    // The page may have been closed during the await, so it is looked at again before the flag is
    // cleared.
    if (self)
        self->m_ownStartInFlight = false;
}

void ProofStepModel::stop()
{
    // Stops whatever recording is active, owned or not. The face is not changed here; that follows
    // from the phase change.
    if (!m_app || !m_app->recording().hasActiveRecording())
        return;
    (void)m_app->recording().stop();
}

// Replaces the running wait with a new one. The old token is cancelled first, so the earlier
// `runWait` drops its outcome instead of overwriting the new one's.
void ProofStepModel::restartWait()
{
    if (m_wait)
        m_wait->cancel();
    if (!m_proofSessionID || !m_app) {
        m_wait.reset();
        return;
    }
    // Each wait gets a token of its own, and `runWait` keeps a copy, so replacing this member does
    // not disturb the check in an older run.
    m_wait = CancellationToken();
    // The closures are made here, outside any coroutine frame. They share
    // one record of what they wait for (g++ 12 misreads weak pointers
    // copied into each closure as used after free).
    struct Target {
        QPointer<ProofStepModel> step;
        QPointer<AppViewModel> app;
        QString sessionID;
    };
    const auto target = std::make_shared<const Target>(Target{this, m_app, *m_proofSessionID});
    // The platform's clock comes first when it has one; the system's is the fallback.
    Clock& clock = m_app->platform().continuousClock ? *m_app->platform().continuousClock : SystemClock::continuous();
    LiveRefresh::Refresh refresh = [target] { return refreshOnce(target->step, target->app, target->sessionID); };
    // A page that is gone counts as settled, so the polling has no reason to go on without it.
    LiveRefresh::IsSettled settled = [target] { return !target->step || target->step->proofState().isSettled; };
    (void)runWait(target->step,
                  LiveRefresh::runForView(clock, true, noteDeadline, std::move(refresh), std::move(settled), *m_wait), *m_wait);
}

QCoro::Task<void> ProofStepModel::runWait(QPointer<ProofStepModel> self, QCoro::Task<LiveRefresh::Outcome> poll,
                                          CancellationToken cancellation)
{
    const LiveRefresh::Outcome outcome = co_await std::move(poll);
    // Checked after the await, as both the page and the token may have changed in the meantime.
    if (!self || cancellation.isCancelled())
        co_return;
    // The flag goes both ways. If the first wait runs out after 180 s it becomes true; if a later
    // wait ends with a settled note it returns to false and `changed` is emitted again.
    const bool expired = outcome == LiveRefresh::Outcome::expired;
    if (expired != self->m_expired) {
        self->m_expired = expired;
        Q_EMIT self->changed();
    }
}

// One round of polling: read the session, then fetch its first note. The id is taken by value
// because the coroutine outlives the call. A failed read or a session without notes leaves the
// last content as it was.
QCoro::Task<void> ProofStepModel::refreshOnce(QPointer<ProofStepModel> self, QPointer<AppViewModel> app, QString sessionID)
{
    if (!self || !app)
        co_return;
    std::optional<SessionDetail> detail;
    try {
        detail = co_await app->notesStore().sessionDetail(sessionID);
    } catch (const std::exception&) {
        co_return;
    }
    // The page and the app are checked again here, since either may have gone while the session
    // was read.
    if (!self || !app || detail->notes.isEmpty())
        co_return;
    try {
        NoteContent note = co_await app->fetchNote(detail->notes.first().id);
        if (self)
            self->setNote(std::move(note));
    } catch (const std::exception&) {
        // The next refresh tries again.
    }
}

void ProofStepModel::setNote(std::optional<NoteContent> note)
{
    m_noteContent = std::move(note);
    Q_EMIT changed();
}

} // namespace orvane
