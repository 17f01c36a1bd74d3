/*
 * Defines the logging category that appears as "orvane.markdown" in the log.
 */
#include "Markdown/MarkdownLogging.h"

namespace orvane {

Q_LOGGING_CATEGORY(lcMarkdown, "orvane.markdown")

} // namespace orvane
