/*
 * Declares the updates logging category, so that sources including it share one definition.
 */
#pragma once

#include <QLoggingCategory>

namespace orvane {

Q_DECLARE_LOGGING_CATEGORY(updatesLog)

} // namespace orvane
