#pragma once

#include "OrvaneClient/Presentation/ListLoadPresentation.h"

#include <QString>
#include <QtGlobal>

#include <optional>

namespace orvane {

// The load state of one store list, computed afresh whenever a view asks.
struct ListLoadState {
    qint64 rowCount = 0;
    // True once a load of the list has succeeded; a reset or a retry
    // clears it again.
    bool hasEverLoaded = false;
    // The Norwegian text of the last failed load or refresh.
    std::optional<QString> errorMessage;

    // Rows already shown are never replaced by an error, an empty state or
    // a skeleton.
    ListLoadPresentation presentation() const;
    // Rows are shown and a refresh failed: keep the rows, add a banner.
    bool showsStaleBanner() const;

    friend bool operator==(const ListLoadState&, const ListLoadState&) = default;
};

} // namespace orvane
