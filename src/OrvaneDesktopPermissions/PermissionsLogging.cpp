/*
 * Defines the log category that Qt's filter rules can switch by name.
 */
#include "OrvaneDesktopPermissions/PermissionsLogging.h"

namespace orvane {

Q_LOGGING_CATEGORY(lcPermissions, "orvane.permissions")

} // namespace orvane
