/*
 * Turns an error into log text; the exception_ptr overload rethrows to recover the type, then
 * hands a std::exception to the other overload. The pointer must not be null.
 */
#include "OrvaneRecordingCore/Coordinator/DescribeError.h"

#include "OrvanePlatform/OrvaneError.h"

namespace orvane {

QString describeError(const std::exception& error)
{
    if (const auto* own = dynamic_cast<const OrvaneError*>(&error))
        return own->description();
    return QString::fromUtf8(error.what());
}

QString describeError(const std::exception_ptr& error)
{
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        return describeError(e);
    } catch (...) {
    }
    return QStringLiteral("unknown error");
}

} // namespace orvane
