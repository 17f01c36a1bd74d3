/*
 * Defines the logging category that desktop code writes its warnings under.
 */
#include "OrvaneDesktopAppCore/DesktopLogging.h"

namespace orvane {

Q_LOGGING_CATEGORY(lcDesktop, "orvane.desktop")

} // namespace orvane
