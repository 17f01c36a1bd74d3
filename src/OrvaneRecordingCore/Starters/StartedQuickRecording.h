/*
 * Carries the ids of the session and input a quick start created.
 */
#pragma once

#include <QString>

namespace orvane {

struct StartedQuickRecording {
    QString sessionID;
    QString inputID;

    friend bool operator==(const StartedQuickRecording&, const StartedQuickRecording&) = default;
};

} // namespace orvane
