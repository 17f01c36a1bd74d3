#pragma once

#include <QLoggingCategory>

namespace orvane {

// The logging category of this module: its qCWarning/qCInfo lines go to the
// daily log file through the application's message handler.
Q_DECLARE_LOGGING_CATEGORY(lcDesktopAudio)

} // namespace orvane
