/*
 * Defines trayLog, the Qt logging category named orvane.tray, for filtering messages.
 */
#include "Tray/TrayLogging.h"

namespace orvane {

Q_LOGGING_CATEGORY(trayLog, "orvane.tray")

} // namespace orvane
