#pragma once

#include <QDate>
#include <QDateTime>
#include <QString>

#include <optional>

namespace orvane {

// Date fields hold their day as "yyyy-MM-dd". The day is the calendar day the
// user sees in the local time zone: a day picked at 00:30 in Oslo is still
// that day, though it is the evening before in UTC.
struct SchemaFieldDates {
    // The local calendar day of the moment.
    static QString string(const QDateTime& moment);
    static QString string(QDate day);
    // The day of a "yyyy-MM-dd" text (four, two and two digits); none for
    // any other text or a day that does not exist.
    static std::optional<QDate> day(const QString& text);
    // The first moment of that day in the local time zone, so that a date
    // picker shows the stored day again.
    static std::optional<QDateTime> date(const QString& text);
};

} // namespace orvane
