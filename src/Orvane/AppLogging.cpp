#include "AppLogging.h"

namespace orvane {

Q_LOGGING_CATEGORY(lcApp, "orvane.app")

} // namespace orvane
