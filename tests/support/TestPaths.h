#pragma once

#include <QString>

namespace orvane::test {

inline QString sourceDir()
{
    return QStringLiteral(ORVANE_SOURCE_DIR);
}
inline QString peersDir()
{
    return QStringLiteral(ORVANE_PEERS_DIR);
}

} // namespace orvane::test
