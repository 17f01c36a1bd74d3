/*
 * Supplies the fixed text that what() and describeError() give for a cancellation.
 */
#include "OrvanePlatform/CancelledError.h"

namespace orvane {

QString CancelledError::description() const
{
    return QStringLiteral("The operation was cancelled.");
}

} // namespace orvane
