/*
 * Maps inputs, fetch progress and session status to one panel state through ordered checks, where
 * the first that applies wins. state and stateForOptionalInputs end in byInputs, composerState
 * runs a similar chain built around a segment count, and bySessionStatus is the shared last step.
 * Reordering the checks changes results: among the inputs, a transcript outranks processing, and
 * processing outranks failure.
 */
#include "OrvaneClient/Transcript/TranscriptPanelPresentation.h"

#include <algorithm>

namespace orvane {

namespace {

bool anyWith(const QList<SessionInput>& inputs, std::initializer_list<InputStatus::Case> statuses)
{
    return std::any_of(inputs.cbegin(), inputs.cend(), [&](const SessionInput& input) {
        return std::find(statuses.begin(), statuses.end(), input.status.kind()) != statuses.end();
    });
}

// The first failure in list order supplies the message, even when later inputs failed too.
std::optional<SessionInput> firstFailed(const QList<SessionInput>& inputs)
{
    const auto it = std::find_if(inputs.cbegin(), inputs.cend(),
                                 [](const SessionInput& input) { return input.status.kind() == InputStatus::failed; });
    if (it == inputs.cend())
        return std::nullopt;
    return *it;
}

// With no input that settles it, the session's own status decides.
TranscriptPanelState bySessionStatus(const QList<SessionInput>& inputs, const SessionStatus& status)
{
    // Both callers have already dealt with processing, failed, active and paused inputs, so the
    // list is empty here or holds other statuses.
    switch (status.kind()) {
    case SessionStatus::recording:
        // An input of unknown status may still bring text while the session records, so it counts
        // as transcribing. Under processing below, such an input gives unavailable.
        return inputs.isEmpty() || anyWith(inputs, {InputStatus::unknown}) ? TranscriptPanelState::transcribing()
                                                                           : TranscriptPanelState::unavailable();
    case SessionStatus::processing:
        return inputs.isEmpty() ? TranscriptPanelState::transcribing() : TranscriptPanelState::unavailable();
    case SessionStatus::failed:
        return TranscriptPanelState::failed(std::nullopt);
    case SessionStatus::done:
    case SessionStatus::transcribed:
    case SessionStatus::empty:
        return TranscriptPanelState::unavailable();
    case SessionStatus::unknown:
        break;
    }
    return TranscriptPanelState::loading();
}

// The note detail's rules from the input with a transcript on.
TranscriptPanelState byInputs(const QList<SessionInput>& inputs, bool segmentsLoaded, const SessionStatus& status)
{
    // Wraps just ready and unavailable, which speak about the segments and so must wait for them;
    // transcribing and failed show without them.
    const auto loadedOr = [&](TranscriptPanelState state) { return segmentsLoaded ? state : TranscriptPanelState::loading(); };
    if (SessionInput::firstWithTranscript(inputs))
        return loadedOr(TranscriptPanelState::ready());
    if (anyWith(inputs, {InputStatus::processing}))
        return TranscriptPanelState::transcribing();
    if (const std::optional<SessionInput> failed = firstFailed(inputs))
        return TranscriptPanelState::failed(failed->error);
    if (anyWith(inputs, {InputStatus::active, InputStatus::paused}))
        return loadedOr(TranscriptPanelState::unavailable());
    return bySessionStatus(inputs, status);
}

} // namespace

TranscriptPanelState TranscriptPanelPresentation::state(const QList<SessionInput>& inputs, bool inputsResolved,
                                                        bool segmentsLoaded, const SessionStatus& status)
{
    if (!inputsResolved)
        return TranscriptPanelState::loading();
    return byInputs(inputs, segmentsLoaded, status);
}

TranscriptPanelState TranscriptPanelPresentation::composerState(const QList<SessionInput>& inputs, bool inputsLoaded,
                                                                std::optional<qint64> segmentCount, const SessionStatus& status)
{
    if (!inputsLoaded)
        return TranscriptPanelState::loading();
    // What counts here is that the segments were fetched, not how many there are: a count of 0
    // still gives ready when an input has a transcript.
    if (SessionInput::firstWithTranscript(inputs))
        return segmentCount ? TranscriptPanelState::ready() : TranscriptPanelState::loading();
    if (anyWith(inputs, {InputStatus::processing}))
        return TranscriptPanelState::transcribing();
    if (const std::optional<SessionInput> failed = firstFailed(inputs))
        return TranscriptPanelState::failed(failed->error);
    // No input has a transcript, is processing or has failed by now, so the count decides: 3 gives
    // ready, 0 gives unavailable, and none moves on to the checks below.
    if (segmentCount)
        return *segmentCount > 0 ? TranscriptPanelState::ready() : TranscriptPanelState::unavailable();
    // The count is none at this point, so an active or paused input means loading, where byInputs
    // can say unavailable once its segments are loaded.
    if (anyWith(inputs, {InputStatus::active, InputStatus::paused}))
        return TranscriptPanelState::loading();
    return bySessionStatus(inputs, status);
}

TranscriptPanelState TranscriptPanelPresentation::stateForOptionalInputs(const std::optional<QList<SessionInput>>& inputs,
                                                                         bool segmentsLoaded, const SessionStatus& status)
{
    // Without inputs the status must decide alone. done and transcribed give loading here, because
    // the inputs may yet show a transcript; bySessionStatus, which runs with the inputs at hand,
    // gives unavailable for them.
    if (!inputs) {
        switch (status.kind()) {
        case SessionStatus::recording:
        case SessionStatus::processing:
            return TranscriptPanelState::transcribing();
        case SessionStatus::failed:
            return TranscriptPanelState::failed(std::nullopt);
        case SessionStatus::empty:
            return TranscriptPanelState::unavailable();
        case SessionStatus::done:
        case SessionStatus::transcribed:
        case SessionStatus::unknown:
            break;
        }
        return TranscriptPanelState::loading();
    }
    // The session's status goes before the inputs here, so a processing session shows transcribing
    // even if an input already has a transcript.
    if (status.kind() == SessionStatus::processing)
        return TranscriptPanelState::transcribing();
    if (status.kind() == SessionStatus::failed) {
        const std::optional<SessionInput> failed = firstFailed(*inputs);
        // A session can be failed with no failed input in the list; the state then carries no
        // message.
        return TranscriptPanelState::failed(failed ? failed->error : std::nullopt);
    }
    return byInputs(*inputs, segmentsLoaded, status);
}

} // namespace orvane
