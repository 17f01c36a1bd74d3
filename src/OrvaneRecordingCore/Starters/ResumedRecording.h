/*
 * Names the session and input that a resumed recording continues on.
 */
#pragma once

#include <QString>

namespace orvane {

struct ResumedRecording {
    QString sessionID;
    QString inputID;

    friend bool operator==(const ResumedRecording&, const ResumedRecording&) = default;
};

} // namespace orvane
