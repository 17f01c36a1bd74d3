#pragma once

#include "OrvaneDesktopAppCore/StatusIndicator.h"
#include "OrvaneRecordingCore/Status/RecordingStatus.h"

#include <QString>

#include <optional>

namespace orvane {

class AppServices;

// The view state the application model derives from its services, read
// anew on every call: the recording's status and tray mark, the warning
// that both sources hear the same sound, the warning about the local queue,
// and the notice about stored data found damaged at the start.
struct AppStatusReadings {
    static RecordingStatus recordingPhase(const AppServices& services);
    static StatusIndicator recordingIndicator(const AppServices& services);
    static std::optional<QString> echoWarning(const AppServices& services);
    static std::optional<QString> localQueueWarning(const AppServices& services);
    static std::optional<QString> damageNotice(const AppServices& services);
};

} // namespace orvane
