#pragma once

#include <QString>

namespace orvane {

// A flag in a log line reads "true" or "false", whatever module writes it.
inline QString boolText(bool value)
{
    return value ? QStringLiteral("true") : QStringLiteral("false");
}

} // namespace orvane
