/*
 * Defines the logging category that KeyedTask writes its warnings to.
 */
#include "OrvanePlatform/PlatformLogging.h"

namespace orvane {

Q_LOGGING_CATEGORY(lcPlatform, "orvane.platform")

} // namespace orvane
