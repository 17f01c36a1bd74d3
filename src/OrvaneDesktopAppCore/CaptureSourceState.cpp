#include "OrvaneDesktopAppCore/CaptureSourceState.h"

namespace orvane {

CaptureSourceState captureSourceStateFrom(bool enabled, bool hasFrames, bool isActive)
{
    if (!enabled)
        return CaptureSourceState::disabled;
    if (!hasFrames)
        return CaptureSourceState::waiting;
    return isActive ? CaptureSourceState::active : CaptureSourceState::quiet;
}

QString label(CaptureSourceState state)
{
    switch (state) {
    case CaptureSourceState::disabled:
        return QStringLiteral("Av");
    case CaptureSourceState::waiting:
        return QStringLiteral("Venter");
    case CaptureSourceState::quiet:
        return QStringLiteral("Klar");
    case CaptureSourceState::active:
        break;
    }
    return QStringLiteral("Lyd");
}

} // namespace orvane
