/*
 * Reduces a recording's phase and pause flag to one status, and that status to the word and text
 * shown for it. recordingStatusFrom makes the status, word picks the word, and liveLabel turns it
 * into text, so the choice of word is made in one place.
 */
#include "OrvaneRecordingCore/Status/RecordingStatus.h"

namespace orvane {

// The status's words are those of live capture; idle has none.
QString liveLabel(RecordingStatus status)
{
    const std::optional<LiveCaptureWord> w = word(status);
    return w ? label(*w) : QString();
}

bool isLive(RecordingStatus status)
{
    // Starting and finishing do not count as live, although both have a word to show.
    return status == RecordingStatus::recording || status == RecordingStatus::paused;
}

std::optional<LiveCaptureWord> word(RecordingStatus status)
{
    switch (status) {
    case RecordingStatus::idle:
        return std::nullopt;
    case RecordingStatus::starting:
        return LiveCaptureWord::starting;
    case RecordingStatus::recording:
        return LiveCaptureWord::recording;
    case RecordingStatus::paused:
        return LiveCaptureWord::paused;
    case RecordingStatus::finishing:
        return LiveCaptureWord::saving;
    }
    return std::nullopt;
}

RecordingStatus recordingStatusFrom(RecordingPhaseKind phase, bool isPaused)
{
    switch (phase) {
    case RecordingPhaseKind::idle:
        return RecordingStatus::idle;
    case RecordingPhaseKind::starting:
        return RecordingStatus::starting;
    case RecordingPhaseKind::recording:
        // Only this phase reads the flag: finishing with isPaused true still gives finishing.
        return isPaused ? RecordingStatus::paused : RecordingStatus::recording;
    case RecordingPhaseKind::finishing:
        return RecordingStatus::finishing;
    }
    // Reached only by a value outside the listed phases, which then counts as idle.
    return RecordingStatus::idle;
}

} // namespace orvane
