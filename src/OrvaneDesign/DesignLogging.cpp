/*
 * Defines the category that filters this module's log messages by name.
 */
#include "OrvaneDesign/DesignLogging.h"

namespace orvane {

Q_LOGGING_CATEGORY(lcDesign, "orvane.design")

} // namespace orvane
