/*
 * Maps the session's phase and pause flag to one recording status, and that status to a label, a
 * capture word and a live test. All are pure switches or comparisons without shared state.
 */
#include "OrvaneRecordingCore/RecordingStatus.h"

namespace orvane {

QString liveLabel(RecordingStatus status)
{
    switch (status) {
    case RecordingStatus::idle:
        return {};
    case RecordingStatus::starting:
        return QStringLiteral("Starter\u2026");
    case RecordingStatus::recording:
        return QStringLiteral("Tar opp");
    case RecordingStatus::paused:
        return QStringLiteral("Pauset");
    case RecordingStatus::finishing:
        return QStringLiteral("Lagrer");
    }
    // Reached only by a value outside the enum. The switch has no default, so a compiler can warn
    // when a new status is left out.
    return {};
}

bool isLive(RecordingStatus status)
{
    return status == RecordingStatus::recording || status == RecordingStatus::paused;
}

std::optional<LiveCaptureWord> word(RecordingStatus status)
{
    switch (status) {
    case RecordingStatus::idle: return std::nullopt;
    case RecordingStatus::starting: return LiveCaptureWord::starting;
    case RecordingStatus::recording: return LiveCaptureWord::recording;
    case RecordingStatus::paused: return LiveCaptureWord::paused;
    case RecordingStatus::finishing: return LiveCaptureWord::saving;
    }
    return std::nullopt;
}

// The pause flag counts only while recording: finishing with isPaused true is still finishing, so
// a stop from pause shows as saving.
RecordingStatus recordingStatusFrom(RecordingPhaseKind phase, bool isPaused)
{
    switch (phase) {
    case RecordingPhaseKind::idle:
        return RecordingStatus::idle;
    case RecordingPhaseKind::starting:
        return RecordingStatus::starting;
    case RecordingPhaseKind::recording:
        return isPaused ? RecordingStatus::paused : RecordingStatus::recording;
    case RecordingPhaseKind::finishing:
        return RecordingStatus::finishing;
    }
    return RecordingStatus::idle;
}

} // namespace orvane
