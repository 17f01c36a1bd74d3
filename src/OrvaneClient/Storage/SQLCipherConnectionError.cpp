/*
 * Renders a database error as one line of code and message, and builds the fixed SQLITE_MISUSE
 * error that stands for a closed database.
 */
#include "OrvaneClient/Storage/SQLCipherConnectionError.h"

#include <sqlite3.h>

namespace orvane {

QString SQLCipherConnectionError::description() const
{
    return QStringLiteral("SQLCipherConnectionError(code: ") + QString::number(m_code) + QStringLiteral(", message: ") +
           m_message + QLatin1Char(')');
}

SQLCipherConnectionError SQLCipherConnectionError::closed()
{
    return {SQLITE_MISUSE, QStringLiteral("database is closed")};
}

} // namespace orvane
