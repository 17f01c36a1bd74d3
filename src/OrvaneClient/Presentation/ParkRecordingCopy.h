#pragma once

#include <QString>

namespace orvane {

// The action that leaves a paused recording to be continued later.
struct ParkRecordingCopy {
    // The button's title.
    static QString label();
    static QString pausedSentence();
};

} // namespace orvane
