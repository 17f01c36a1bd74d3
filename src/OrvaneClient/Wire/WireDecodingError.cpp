/*
 * Stores what went wrong while reading a wire value and turns it into one line of text, such as
 * "typeMismatch at items[2].status: " followed by the detail.
 */
#include "OrvaneClient/Wire/WireDecodingError.h"

namespace orvane {

WireDecodingError::WireDecodingError(Kind kind, QString codingPath, QString detail)
    : m_kind(kind),
      m_codingPath(std::move(codingPath)),
      m_detail(std::move(detail))
{
}

QString WireDecodingError::description() const
{
    QString kindText;
    switch (m_kind) {
    case Kind::keyNotFound:
        kindText = QStringLiteral("keyNotFound");
        break;
    case Kind::valueNotFound:
        kindText = QStringLiteral("valueNotFound");
        break;
    case Kind::typeMismatch:
        kindText = QStringLiteral("typeMismatch");
        break;
    case Kind::dataCorrupted:
        kindText = QStringLiteral("dataCorrupted");
        break;
    }
    // An empty path stands for the top-level value, which has no key to name, so a marker keeps
    // the message readable.
    const QString where = m_codingPath.isEmpty() ? QStringLiteral("<root>") : m_codingPath;
    return kindText + QStringLiteral(" at ") + where + QStringLiteral(": ") + m_detail;
}

} // namespace orvane
