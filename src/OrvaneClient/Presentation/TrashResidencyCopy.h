#pragma once

#include <QString>

namespace orvane {

// How long the trash keeps a deleted session, as the trash says it.
struct TrashResidencyCopy {
    static constexpr int residencyDays = 30;

    static const QString& sentence();
};

} // namespace orvane
