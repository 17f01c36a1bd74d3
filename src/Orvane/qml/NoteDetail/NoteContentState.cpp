/*
 * Chooses what the note area shows from a snapshot of the pane's state, where the first matching
 * rule wins. choose() tests for a failed load, then for a note that is not there yet, then goes by
 * the note's own state; only an empty note reaches the last rules, which go by the session. The
 * helpers above it each fill one sort of placeholder, starting from emptyState(). Some of them
 * need a session state that is set, so the order of the tests in choose() also guards those reads.
 */
#include "NoteDetail/NoteContentState.h"

#include "OrvaneClient/Presentation/NoteDetailState.h"
#include "OrvaneClient/Presentation/PresentationGuidance.h"
#include "OrvaneClient/Presentation/StatusPresentation.h"
#include "OrvaneClient/Presentation/VocabularyEntry.h"
#include "OrvaneDesktopAppCore/DesktopPresentationStyle.h"

#include <QCoreApplication>

using namespace Qt::StringLiterals;

namespace orvane {
namespace {

// A free function has no tr() of a QObject to use, so the lookup names its context itself; a text
// without a translation comes back unchanged.
QString tr(const char* text)
{
    return QCoreApplication::translate("NoteContentState", text);
}

// An unknown state counts as neither live nor paused, which lets choose() report a failed note
// even then.
bool isLiveOrPaused(const std::optional<PresentationState>& state)
{
    return state && (*state == PresentationState::paused || describe(*state).tone == Tone::live);
}

NoteContentState emptyState(QString icon, QString title, std::optional<QString> message)
{
    NoteContentState state;
    state.icon = std::move(icon);
    state.title = std::move(title);
    state.message = std::move(message);
    return state;
}

// The sound is still being taken or written out: no note can be made yet.
bool stillRecorded(const std::optional<PresentationState>& state)
{
    // An empty optional equals none of these values, so a true result also means that the state is
    // set, as sessionStateOf() needs.
    return state == PresentationState::recording || state == PresentationState::paused ||
           state == PresentationState::transcribing;
}

NoteContentState recordingNow()
{
    NoteContentState state = emptyState(u"waveform"_s, tr("Tar opp…"), tr("Notatet lages når du stopper opptaket."));
    state.kind = NoteContentState::Kind::recordingNow;
    return state;
}

// Says what the recording pill says while the stop travels to the server,
// not the recording the server still reports.
NoteContentState savingNow()
{
    const StatusBadge badge = DesktopPresentationStyle::postStopBadge(PostStopWord::settling());
    NoteContentState state = emptyState(badge.symbol, badge.label, std::nullopt);
    state.kind = NoteContentState::Kind::sessionState;
    return state;
}

NoteContentState waiting(NoteContentState::Kind kind, QString icon, QString title, std::optional<QString> subtitle,
                         NoteContentState::Tint tint)
{
    NoteContentState state = emptyState(std::move(icon), std::move(title), std::move(subtitle));
    state.kind = kind;
    state.tint = tint;
    // The action is set here while actionLabel stays empty, so the action alone does not mean that
    // a button is due.
    state.action = NoteContentState::Action::retryGeneration;
    return state;
}

// The session's own state: its symbol, its label and its guidance.
NoteContentState sessionState(PresentationState presentation, bool offersGeneration)
{
    const VocabularyEntry entry = describe(presentation);
    NoteContentState state = emptyState(DesktopPresentationStyle::symbolName(presentation), entry.label,
                                        PresentationGuidance::emptyNote(presentation));
    state.kind = NoteContentState::Kind::sessionState;
    // Both conditions count: choose() passes false for a queued or failed note, and then even
    // readyToGenerate gets no button.
    if (offersGeneration && presentation == PresentationState::readyToGenerate) {
        state.action = NoteContentState::Action::retryGeneration;
        state.actionLabel = entry.needsYouAction.value_or(tr("Generer"));
    }
    return state;
}

NoteContentState failedSource(PresentationState presentation, const SessionInput& input,
                              const std::optional<SessionPrimaryInput>& primary)
{
    const VocabularyEntry entry = describe(presentation);
    // Used for the message as well as for the button, so that the text and the offered retry
    // agree.
    const bool retryable = StatusPresentation::canRetry(input, primary);
    NoteContentState state =
        emptyState(u"exclamationmark.triangle"_s, entry.label, StatusPresentation::failureMessage(input.error, retryable));
    state.kind = NoteContentState::Kind::failedSource;
    if (retryable) {
        state.action = NoteContentState::Action::retryTranscription;
        state.actionLabel = entry.needsYouAction.value_or(tr("Prøv igjen"));
        state.retryInputID = input.id;
    }
    return state;
}

// The session state must be set unless savingThisSession is true, since it is dereferenced without
// a test.
NoteContentState sessionStateOf(const NoteContentState::Input& input, bool offersGeneration)
{
    if (input.savingThisSession)
        return savingNow();
    return sessionState(*input.sessionState, offersGeneration);
}

} // namespace

std::optional<SessionInput> NoteContentState::failedSourceInput(const std::optional<PresentationState>& sessionState,
                                                                const QList<SessionInput>& inputs)
{
    // An empty state differs from both values and so gives none as well. A returned input
    // therefore proves that the state is set, and choose() dereferences it on that ground.
    if (sessionState != PresentationState::captureFailed && sessionState != PresentationState::transcriptionFailed)
        return std::nullopt;
    return firstFailedInput(inputs);
}

std::optional<SessionInput> NoteContentState::firstFailedInput(const QList<SessionInput>& inputs)
{
    for (const SessionInput& input : inputs) {
        if (input.status.kind() == InputStatus::failed)
            return input;
    }
    return std::nullopt;
}

NoteContentState NoteContentState::choose(const Input& input)
{
    // Comes before the test for a missing note; otherwise a failed load without a note would show
    // as still loading.
    if (input.noteLoadFailed) {
        NoteContentState state =
            emptyState(u"wifi.exclamationmark"_s, tr("Kunne ikke hente notatet"), tr("Sjekk nettforbindelsen og prøv igjen."));
        state.kind = Kind::loadFailed;
        state.action = Action::reloadNote;
        state.actionLabel = tr("Prøv igjen");
        return state;
    }
    if (!input.note) {
        NoteContentState state;
        state.kind = Kind::loading;
        state.title = tr("Laster notat…");
        return state;
    }
    const std::optional<SessionInput> failed = failedSourceInput(input.sessionState, input.inputs);
    const NoteDetailState note = NoteDetailState::forNote(*input.note);
    // A note waits in the queue from the moment its template is chosen, also
    // while the recording runs or its sound is written out; it is not ready
    // for a generator then, and the area says what the session does instead.
    const bool queued = note.kind == NoteDetailState::Kind::queued || note.kind == NoteDetailState::Kind::queuedRetry;
    // Comes before the session's state, so a recording made here reads "Tar opp…" whatever state
    // is reported for the session.
    if (queued && input.recordingThisSession)
        return recordingNow();
    if (queued && stillRecorded(input.sessionState))
        return sessionStateOf(input, false);
    switch (note.kind) {
    case NoteDetailState::Kind::failed: {
        // A failed source wins over the failed note: with transcriptionFailed and one failed
        // input, the button, if there is one, retries the transcription and does not generate
        // again.
        if (failed)
            return failedSource(*input.sessionState, *failed, input.primaryInput);
        // While the session is live or paused, the note's failure is held back and the session's
        // state is shown. An unknown state enters this branch too, so the call after it has a
        // state to read.
        if (!isLiveOrPaused(input.sessionState)) {
            const VocabularyEntry entry = describe(PresentationState::noteFailed);
            NoteContentState state = emptyState(u"exclamationmark.triangle"_s, entry.label, note.message);
            state.kind = Kind::noteFailed;
            state.action = Action::retryGeneration;
            state.actionLabel = entry.needsYouAction.value_or(tr("Generer på nytt"));
            return state;
        }
        return sessionStateOf(input, false);
    }
    case NoteDetailState::Kind::ready: {
        NoteContentState state;
        state.kind = Kind::document;
        return state;
    }
    case NoteDetailState::Kind::generating:
        return waiting(Kind::generating, u"sparkles"_s, describe(PresentationState::generating).label,
                       tr("Vi bruker AI til å lage notatet fra transkripsjonen. Dette tar vanligvis under et minutt."),
                       Tint::blue);
    case NoteDetailState::Kind::queued:
        return waiting(Kind::queued, u"sparkles"_s, tr("Klar for generering"),
                       tr("Notatet er klart og venter på en ledig generator. Det starter helt snart."), Tint::blue);
    case NoteDetailState::Kind::queuedRetry:
        return waiting(Kind::queuedRetry, u"clock.arrow.circlepath"_s, tr("Vi jobber på den — prøver igjen…"), std::nullopt,
                       Tint::orange);
    case NoteDetailState::Kind::empty:
        // Only an empty note leaves the switch; the other kinds have returned above.
        break;
    }
    if (input.recordingThisSession)
        return recordingNow();
    if (failed)
        return failedSource(*input.sessionState, *failed, input.primaryInput);
    // A failed source has been ruled out by now, and the call below needs a state, so an unknown
    // one must end here.
    if (!input.sessionState) {
        NoteContentState state = emptyState(u"doc.text"_s, tr("Ukjent"), std::nullopt);
        state.kind = Kind::stateMissing;
        return state;
    }
    // The one call that offers generation: readyToGenerate gets a button unless savingThisSession
    // is true, and other states get their text alone.
    return sessionStateOf(input, true);
}

} // namespace orvane
