/*
 * Returns build-defined directory paths; both macros must expand to string literals.
 */
#include "support/TestPaths.h"

namespace orvane::test {

QString sourceDir()
{
    return QStringLiteral(ORVANE_SOURCE_DIR);
}

QString peersDir()
{
    return QStringLiteral(ORVANE_PEERS_DIR);
}

} // namespace orvane::test
