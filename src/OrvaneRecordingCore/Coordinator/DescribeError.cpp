#include "OrvaneRecordingCore/Coordinator/DescribeError.h"

#include "OrvanePlatform/OrvaneError.h"

namespace orvane {

QString describeError(const std::exception& error)
{
    if (const auto* own = dynamic_cast<const OrvaneError*>(&error))
        return own->description();
    return QString::fromUtf8(error.what());
}

} // namespace orvane
