#pragma once

#include <QDateTime>
#include <QString>
#include <QTimeZone>

#include <optional>

namespace orvane {

struct SessionListItem;

// The Norwegian (bokmål) words of the session-list rows and their date
// sections. Days are the calendar's days: "today", "yesterday" and the day
// counts follow the calendar's time zone across midnight and across a
// daylight-saving change.
struct RecordingRowText {
    // A Gregorian calendar; the words are always Norwegian bokmål, so only
    // the time zone varies.
    struct Calendar {
        QTimeZone timeZone;
    };

    struct Row {
        QString title;
        QString subtitle;

        friend bool operator==(const Row&, const Row&) = default;
    };

    // The system's time zone.
    static Calendar defaultCalendar();

    // A titled row keeps its title; an untitled one is named by its only
    // note, or by its date.
    static Row make(const SessionListItem& row, const QDateTime& now, const Calendar& calendar);
    // The date text of a row: "I dag 09:26", "I går 09:26", "14. mars 09:26"
    // within the year, "14. mars 2024" before it; empty without a usable date.
    static QString timestamp(const std::optional<QString>& isoText, const QDateTime& now, const Calendar& calendar);
    // "I dag", "Siste 7 dager", "Siste 30 dager", then the month ("Mars",
    // "Mars 2024"); "Udatert" without a usable date.
    static QString sectionTitle(const std::optional<QString>& isoText, const QDateTime& now, const Calendar& calendar);
    // With or without fractional seconds.
    static std::optional<QDateTime> parseDate(const QString& isoText);
};

} // namespace orvane
