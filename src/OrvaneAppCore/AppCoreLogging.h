#pragma once

#include <QLoggingCategory>

namespace orvane {

// The application core's own diagnostics ("orvane.appcore"); the log lines
// the stores and coordinators owe the user's log go through their log
// callbacks instead.
Q_DECLARE_LOGGING_CATEGORY(lcAppCore)

} // namespace orvane
