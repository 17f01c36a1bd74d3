#pragma once

#include <QString>

namespace orvane {

// The input statuses recovery tells apart; any other the server sends means
// the input takes no more audio.
struct RecoveryInputStatus {
    static inline const QString active = QStringLiteral("active");
    static inline const QString paused = QStringLiteral("paused");
    static inline const QString processing = QStringLiteral("processing");

    static bool takesOrProcessesAudio(const QString& status)
    {
        return status == active || status == paused || status == processing;
    }
};

} // namespace orvane
