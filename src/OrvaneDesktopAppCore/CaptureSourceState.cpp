/*
 * Reduces three facts about an audio source to one state, and gives a state its translated word.
 */
#include "OrvaneDesktopAppCore/CaptureSourceState.h"

#include <QCoreApplication>

namespace orvane {

CaptureSourceState captureSourceStateFrom(bool enabled, bool hasFrames, bool isActive)
{
    if (!enabled)
        return CaptureSourceState::disabled;
    if (!hasFrames)
        return CaptureSourceState::waiting;
    // The activity flag counts only here: enabled, with frames and inactive gives quiet.
    return isActive ? CaptureSourceState::active : CaptureSourceState::quiet;
}

QString label(CaptureSourceState state)
{
    switch (state) {
    case CaptureSourceState::disabled:
        return QCoreApplication::translate("CaptureSourceState", "Av");
    case CaptureSourceState::waiting:
        return QCoreApplication::translate("CaptureSourceState", "Venter");
    case CaptureSourceState::quiet:
        return QCoreApplication::translate("CaptureSourceState", "Klar");
    case CaptureSourceState::active:
        // active leaves the switch for the final return, so the function returns a word on every
        // path.
        break;
    }
    return QCoreApplication::translate("CaptureSourceState", "Lyd");
}

} // namespace orvane
