/*
 * Carries the ids of the session and input that a composed start created.
 */
#pragma once

#include <QString>

namespace orvane {

struct StartedComposedRecording {
    QString sessionID;
    QString inputID;

    friend bool operator==(const StartedComposedRecording&, const StartedComposedRecording&) = default;
};

} // namespace orvane
