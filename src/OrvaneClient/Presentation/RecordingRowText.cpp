/*
 * Builds the title, subtitle and date section of a session-list row in Norwegian. A wire date is
 * parsed, moved into the calendar's time zone and only then cut down to a day, which is compared
 * with today's day in the same zone. make() builds on timestamp(), whose empty result for a
 * missing or unreadable date decides the fallbacks. The current moment is passed in, so one value
 * of now should serve a whole list.
 */
#include "OrvaneClient/Presentation/RecordingRowText.h"

#include "OrvaneClient/Wire/InternetDateTime.h"
#include "OrvaneClient/Wire/SessionListItem.h"
#include "OrvaneClient/Wire/WireText.h"

#include <QCoreApplication>
#include <QLocale>

#include <array>

using namespace Qt::StringLiterals;

namespace orvane {

namespace {

// The month names of the nb_NO locale as the C library spells them, so a row
// reads the same as the rest of a Norwegian desktop ("mars", "juni", not
// "mar.", "jun.").
constexpr std::array<QStringView, 12> abbreviatedMonths{
    u"jan.", u"feb.", u"mars", u"april", u"mai", u"juni", u"juli", u"aug.", u"sep.", u"okt.", u"nov.", u"des.",
};
constexpr std::array<QStringView, 12> monthNames{
    u"januar", u"februar", u"mars",      u"april",   u"mai",      u"juni",
    u"juli",   u"august",  u"september", u"oktober", u"november", u"desember",
};

QDateTime inCalendar(const QDateTime& moment, const RecordingRowText::Calendar& calendar)
{
    // The day must be read after this conversion: 23:30 UTC on 14 March is already 15 March in
    // Oslo.
    return moment.toTimeZone(calendar.timeZone);
}

QString dayAndMonth(QDate day)
{
    // Months count from 1 and the table from 0, so March (3) reads index 2. The day must be valid,
    // as an invalid QDate has month 0.
    return QString::number(day.day()) + u". "_s + abbreviatedMonths[day.month() - 1].toString();
}

QString clockTime(const QDateTime& local)
{
    return local.time().toString(u"HH:mm"_s);
}

QString capitalised(const QString& text)
{
    if (text.isEmpty())
        return text;
    // A fixed locale keeps the result independent of the system's language.
    static const QLocale norwegian(QLocale::NorwegianBokmal, QLocale::Norway);
    return norwegian.toUpper(text.left(1)) + text.mid(1);
}

QString joined(const QString& first, const QString& second)
{
    // No separator is written when the first part is empty, as for an undated row.
    return first.isEmpty() ? second : first + u" \u00b7 "_s + second;
}

QString notesCount(qsizetype count)
{
    return QCoreApplication::translate("RecordingRowText", "%1 notater").arg(count);
}

} // namespace

RecordingRowText::Calendar RecordingRowText::defaultCalendar()
{
    return {QTimeZone::systemTimeZone()};
}

std::optional<QDateTime> RecordingRowText::parseDate(const QString& isoText)
{
    return InternetDateTime::parse(isoText);
}

QString RecordingRowText::timestamp(const std::optional<QString>& isoText, const QDateTime& now, const Calendar& calendar)
{
    const std::optional<QDateTime> date = isoText ? parseDate(*isoText) : std::nullopt;
    if (!date)
        return QString();
    const QDateTime local = inCalendar(*date, calendar);
    const QDate day = local.date();
    const QDate today = inCalendar(now, calendar).date();
    if (day == today)
        return QCoreApplication::translate("RecordingRowText", "I dag %1").arg(clockTime(local));
    // Tested before the year, so on 1 January a recording from 31 December still reads as
    // yesterday.
    if (day == today.addDays(-1))
        return QCoreApplication::translate("RecordingRowText", "I går %1").arg(clockTime(local));
    if (day.year() == today.year())
        return dayAndMonth(day) + u' ' + clockTime(local);
    // Another year's date shows the year in place of the clock time.
    return dayAndMonth(day) + u' ' + QString::number(day.year());
}

QString RecordingRowText::sectionTitle(const std::optional<QString>& isoText, const QDateTime& now, const Calendar& calendar)
{
    const std::optional<QDateTime> date = isoText ? parseDate(*isoText) : std::nullopt;
    if (!date)
        return QCoreApplication::translate("RecordingRowText", "Udatert");
    const QDate day = inCalendar(*date, calendar).date();
    const QDate today = inCalendar(now, calendar).date();
    if (day == today)
        return QCoreApplication::translate("RecordingRowText", "I dag");
    // Calendar days, so a 23- or 25-hour day across a daylight-saving
    // change still counts as one.
    const qint64 daysAgo = day.daysTo(today);
    // Today is day 0, so days 1 to 6 complete the seven and days 7 to 29 complete the thirty.
    // These ranges come before the month: on 5 January, 20 December is 16 days ago and falls under
    // the last 30 days. A future day gives a negative count and gets its month name.
    if (daysAgo >= 1 && daysAgo <= 6)
        return QCoreApplication::translate("RecordingRowText", "Siste 7 dager");
    if (daysAgo >= 7 && daysAgo <= 29)
        return QCoreApplication::translate("RecordingRowText", "Siste 30 dager");
    QString month = monthNames[day.month() - 1].toString();
    if (day.year() != today.year())
        month += u' ' + QString::number(day.year());
    return capitalised(month);
}

RecordingRowText::Row RecordingRowText::make(const SessionListItem& row, const QDateTime& now, const Calendar& calendar)
{
    const QString date = timestamp(row.createdAt, now, calendar);
    const qsizetype noteCount = row.notes.size();
    // A title of only white space and line breaks becomes empty here, and the row is then named as
    // an untitled one.
    const QString title = row.title ? WireText::trimmedWhitespaceAndNewlines(*row.title) : QString();
    if (!title.isEmpty()) {
        if (noteCount == 0)
            return {title, date};
        if (noteCount == 1) {
            const QString templateName = row.notes.first().templateName.value_or(QString());
            // A template name equal to the title would only repeat it, so the subtitle keeps the
            // date alone.
            if (!templateName.isEmpty() && templateName != title)
                return {title, joined(date, templateName)};
            return {title, date};
        }
        return {title, joined(date, notesCount(noteCount))};
    }
    // The title must not be blank, so an undated recording gets a general word instead.
    const QString dateOrRecording = date.isEmpty() ? QCoreApplication::translate("RecordingRowText", "Opptak") : date;
    if (noteCount == 0)
        return {dateOrRecording, QString()};
    // The note's name takes the title here, which leaves the date for the subtitle; in the other
    // two untitled cases the date is already the title.
    if (noteCount == 1)
        return {row.notes.first().displayTitle(), date};
    return {dateOrRecording, notesCount(noteCount)};
}

} // namespace orvane
