#include "OrvaneClient/Templates/SchemaFieldDates.h"

#include <QRegularExpression>

namespace orvane {

QString SchemaFieldDates::string(const QDateTime& moment)
{
    return string(moment.toLocalTime().date());
}

QString SchemaFieldDates::string(QDate day)
{
    // A format string is read with the C locale and the Gregorian calendar,
    // whatever the user's own are.
    return day.toString(u"yyyy-MM-dd");
}

std::optional<QDate> SchemaFieldDates::day(const QString& text)
{
    static const QRegularExpression shape(QStringLiteral("\\A(\\d{4})-(\\d{2})-(\\d{2})\\z"));
    const QRegularExpressionMatch m = shape.match(text);
    if (!m.hasMatch())
        return std::nullopt;
    const QDate day(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt());
    if (!day.isValid())
        return std::nullopt;
    return day;
}

std::optional<QDateTime> SchemaFieldDates::date(const QString& text)
{
    const auto parsed = day(text);
    if (!parsed)
        return std::nullopt;
    // Where a time-zone change skips midnight, the day starts at its first
    // moment that exists.
    return parsed->startOfDay();
}

} // namespace orvane
