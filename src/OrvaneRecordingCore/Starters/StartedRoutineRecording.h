#pragma once

#include "OrvaneClient/Routines/RoutineApplyResult.h"

#include <QList>
#include <QString>

#include <optional>

namespace orvane {

struct StartedRoutineRecording {
    QString sessionID;
    QString inputID;
    // None when the routine could not be applied.
    std::optional<QList<RoutineApplyResult>> applyResults;

    friend bool operator==(const StartedRoutineRecording&, const StartedRoutineRecording&) = default;
};

} // namespace orvane
