/*
 * Defines the lcClient logging category, whose messages are labelled orvane.client.
 */
#include "OrvaneClient/Logging/ClientLogging.h"

namespace orvane {

Q_LOGGING_CATEGORY(lcClient, "orvane.client")

} // namespace orvane
