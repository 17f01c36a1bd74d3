#pragma once

#include <QSet>

#include <cstdint>

namespace orvane {

// The processes whose meeting prompt the user dismissed.
struct DismissalTracker {
    QSet<std::int32_t> entries;

    // True when the id was not in the set yet.
    bool markDismissed(std::int32_t pid);
    bool isDismissed(std::int32_t pid) const;
    void clear(std::int32_t pid);
    void removeAll();

    friend bool operator==(const DismissalTracker&, const DismissalTracker&) = default;
};

} // namespace orvane
