/*
 * Gives the Norwegian word for each capture state. Saving leaves the switch and takes the final
 * return, which also catches a value outside the enumerators, so the function has a text for
 * whatever it is passed.
 */
#include "OrvaneClient/Presentation/LiveCaptureWord.h"

#include <QCoreApplication>

namespace orvane {

QString label(LiveCaptureWord word)
{
    switch (word) {
    case LiveCaptureWord::starting:
        return QStringLiteral("Starter\u2026");
    case LiveCaptureWord::recording:
        return QCoreApplication::translate("LiveCaptureWord", "Tar opp");
    case LiveCaptureWord::paused:
        return QCoreApplication::translate("LiveCaptureWord", "Pauset");
    case LiveCaptureWord::noAudio:
        return QCoreApplication::translate("LiveCaptureWord", "Ingen lyd");
    case LiveCaptureWord::saving:
        break;
    }
    return QCoreApplication::translate("LiveCaptureWord", "Lagrer");
}

} // namespace orvane
