#include "OrvaneClient/Presentation/LiveCaptureWord.h"

namespace orvane {

QString label(LiveCaptureWord word)
{
    switch (word) {
    case LiveCaptureWord::starting:
        return QStringLiteral("Starter\u2026");
    case LiveCaptureWord::recording:
        return QStringLiteral("Tar opp");
    case LiveCaptureWord::paused:
        return QStringLiteral("Pauset");
    case LiveCaptureWord::noAudio:
        return QStringLiteral("Ingen lyd");
    case LiveCaptureWord::saving:
        break;
    }
    return QStringLiteral("Lagrer");
}

} // namespace orvane
