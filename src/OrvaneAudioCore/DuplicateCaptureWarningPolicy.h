#pragma once

#include <QString>

namespace orvane {

// Whether to warn that system audio played on speakers may leak into the
// microphone: both sources recorded and live, and no echo cancellation.
struct DuplicateCaptureWarningPolicy {
    static bool shouldWarn(bool bothSourcesSelected, bool microphoneLive, bool systemAudioLive, bool echoCancellationActive);
    // What the application shows while the rule holds.
    static QString warningText();
};

} // namespace orvane
