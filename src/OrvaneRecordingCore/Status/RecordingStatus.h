#pragma once

#include "OrvaneClient/Presentation/LiveCaptureWord.h"
#include "OrvaneRecordingCore/Coordinator/RecordingPhaseKind.h"

#include <QString>

#include <array>
#include <optional>

namespace orvane {

// Where a recording stands, as every recording control shows it.
enum class RecordingStatus { idle, starting, recording, paused, finishing };

inline constexpr std::array<RecordingStatus, 5> allRecordingStatuses{RecordingStatus::idle, RecordingStatus::starting,
                                                                     RecordingStatus::recording, RecordingStatus::paused,
                                                                     RecordingStatus::finishing};

// Empty for idle, so that a view shows no word when nothing records.
QString liveLabel(RecordingStatus status);
bool isLive(RecordingStatus status);
// The status in the words of live capture; none for idle. "No audio" is
// never a status of its own.
std::optional<LiveCaptureWord> word(RecordingStatus status);
// The paused flag matters only while recording.
RecordingStatus recordingStatusFrom(RecordingPhaseKind phase, bool isPaused);

} // namespace orvane
