#pragma once

#include "OrvaneClient/Presentation/StatusKind.h"

#include <QString>

namespace orvane {

// The one badge value of the status rules.
struct StatusBadge {
    // A system symbol's name; empty when the badge has no icon of its own
    // (the desktop badge shows a progress spinner there).
    QString symbol;
    StatusKind kind = StatusKind::neutral;
    QString label;

    friend bool operator==(const StatusBadge&, const StatusBadge&) = default;
};

} // namespace orvane
