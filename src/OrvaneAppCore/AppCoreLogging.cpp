/*
 * Defines the logging category that log filter rules address as "orvane.appcore".
 */
#include "OrvaneAppCore/AppCoreLogging.h"

namespace orvane {

Q_LOGGING_CATEGORY(lcAppCore, "orvane.appcore")

} // namespace orvane
