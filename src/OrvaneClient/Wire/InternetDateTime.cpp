#include "OrvaneClient/Wire/InternetDateTime.h"

#include <QRegularExpression>

using namespace Qt::StringLiterals;

namespace orvane {

std::optional<QDateTime> InternetDateTime::parse(const QString& text)
{
    // Qt's own ISO reading also takes a date alone or a time without a zone
    // (read as local time); an internet date-time has all of its parts.
    static const QRegularExpression shape(u"\\A\\d{4}-\\d{2}-\\d{2}T\\d{2}:\\d{2}:\\d{2}(\\.\\d+)?(Z|[+-]\\d{2}:\\d{2})\\z"_s);
    if (!shape.match(text).hasMatch())
        return std::nullopt;
    const QDateTime date = QDateTime::fromString(text, Qt::ISODateWithMs);
    if (!date.isValid())
        return std::nullopt;
    return date.toUTC();
}

} // namespace orvane
