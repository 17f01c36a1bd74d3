#pragma once

#include <QString>

#include <array>

namespace orvane {

// The state of a capture as shown while it runs.
enum class LiveCaptureWord { starting, recording, paused, noAudio, saving };

inline constexpr std::array<LiveCaptureWord, 5> allLiveCaptureWords{LiveCaptureWord::starting, LiveCaptureWord::recording,
                                                                    LiveCaptureWord::paused, LiveCaptureWord::noAudio,
                                                                    LiveCaptureWord::saving};

QString label(LiveCaptureWord word);

} // namespace orvane
