/*
 * Declares the Markdown logging category for the sources that write to it.
 */
#pragma once

#include <QLoggingCategory>

namespace orvane {

Q_DECLARE_LOGGING_CATEGORY(lcMarkdown)

} // namespace orvane
