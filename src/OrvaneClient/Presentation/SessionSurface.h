#pragma once

#include <QString>

namespace orvane {

// The server's two views of the sessions.
enum class SessionSurface { inbox, library };

inline QString rawValue(SessionSurface surface)
{
    return surface == SessionSurface::inbox ? QStringLiteral("inbox") : QStringLiteral("library");
}

} // namespace orvane
