/*
 * Defines the logging category that log filter rules address as "orvane.updates".
 */
#include "Updates/UpdatesLogging.h"

namespace orvane {

Q_LOGGING_CATEGORY(updatesLog, "orvane.updates")

} // namespace orvane
