#pragma once

#include "OrvaneClient/Wire/SessionListItem.h"

#include <QList>
#include <QString>

namespace orvane {

// The share icons of a row of the notes list.
struct SessionSharePresentation {
    struct Indicator {
        // A symbol name of the design system.
        QString symbolName;
        QString accessibilityLabel;

        friend bool operator==(const Indicator&, const Indicator&) = default;
    };

    // The public icon, when there is one, comes first.
    static QList<Indicator> indicators(bool isPublic, bool isSharedInternally);
    static QList<Indicator> indicators(const SessionListItem& session);
};

} // namespace orvane
