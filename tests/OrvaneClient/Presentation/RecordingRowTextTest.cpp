/*
 * Holds the date, title and section texts of session rows against Norwegian texts that the C
 * library produces. The fixture puts the process in Oslo time and opens the nb_NO locale; its
 * glibc() helper formats the expected date, and the tests add the day words, which strftime does
 * not supply. Each test passes a fixed "now", so results do not depend on the clock. Rows for the
 * title and grouping tests come through the wire parser.
 */
#include "OrvaneClient/Presentation/RecordingRowText.h"
#include "OrvaneClient/Presentation/SessionListSections.h"
#include "OrvaneClient/Wire/SessionListItem.h"
#include "OrvaneClient/Wire/WireJson.h"
#include "support/ScopedTimeZone.h"

#include <gtest/gtest.h>

#include <array>
#include <clocale>
#include <ctime>
#include <locale.h>

using namespace orvane;
using namespace Qt::StringLiterals;

namespace {

// Every expected date text comes from the C library's own nb_NO.UTF-8 locale
// in Europe/Oslo (scripts/setup generates the locale), so the rows are held
// against the Norwegian a Linux desktop already speaks.
struct RecordingRowTextTest : ::testing::Test {
    // localtime_r and the default calendar both read the zone of the process, so this has to live
    // as long as the test does. The fixture is built anew for each test.
    test::ScopedTimeZone zone{"Europe/Oslo"};
    RecordingRowText::Calendar oslo{QTimeZone(QByteArrayLiteral("Europe/Oslo"))};
    // Null when the locale is not installed, which SetUp checks. It is a separate locale object,
    // so the global locale of the process stays as it was.
    locale_t norwegian = newlocale(LC_ALL_MASK, "nb_NO.UTF-8", locale_t(nullptr));

    void SetUp() override
    {
        // A fatal failure in SetUp keeps the test body from running, so no test passes a null
        // locale to strftime_l.
        ASSERT_NE(norwegian, locale_t(nullptr)) << "the nb_NO.UTF-8 locale is missing; run scripts/setup";
        ASSERT_TRUE(oslo.timeZone.isValid());
    }
    void TearDown() override
    {
        // GoogleTest runs TearDown even after SetUp failed, so the locale may still be null here.
        if (norwegian)
            freelocale(norwegian);
    }

    // strftime in nb_NO of the moment's local time in the test's zone.
    QString glibc(const char* format, const QString& isoText) const
    {
        // Whole seconds only: 22:59:59.999Z in March becomes 23:59:59 in Oslo and shows as 23:59,
        // not rounded up to midnight.
        const std::time_t seconds = QDateTime::fromString(isoText, Qt::ISODateWithMs).toSecsSinceEpoch();
        std::tm local{};
        localtime_r(&seconds, &local);
        char buffer[128];
        // The returned length leaves out the terminating null and is 0 when the text does not fit
        // the buffer, in which case the result is an empty string.
        const std::size_t length = strftime_l(buffer, sizeof buffer, format, &local, norwegian);
        return QString::fromUtf8(buffer, qsizetype(length));
    }

    static QDateTime at(const QString& isoText) { return QDateTime::fromString(isoText, Qt::ISODateWithMs); }

    // The locale writes month names in lower case, while section titles start with a capital.
    static QString capitalised(const QString& text) { return text.left(1).toUpper() + text.mid(1); }
};

TEST_F(RecordingRowTextTest, DateTextAcrossMidnightAndDaylightSavingChanges)
{
    struct Case {
        const char* name;
        QString now;
        std::optional<QString> date;
        // The day word, or none for a date shown with its month.
        std::optional<QString> dayWord;
        // The strftime format for what follows the day word, or for the whole text when there is
        // none.
        const char* format;
    };
    const std::array cases{
        // Spring forward: 30 March 2025 has 23 hours.
        Case{"ten minutes past midnight, now just after", u"2025-03-29T23:30:00Z"_s, u"2025-03-29T23:10:00Z"_s, u"I dag "_s,
             "%H:%M"},
        Case{"a second before midnight", u"2025-03-29T23:30:00Z"_s, u"2025-03-29T22:59:59.999Z"_s, u"I går "_s, "%H:%M"},
        Case{"yesterday was the short day", u"2025-03-30T22:30:00Z"_s, u"2025-03-29T23:30:00+00:00"_s, u"I går "_s, "%H:%M"},
        Case{"23 hours ago but two days back", u"2025-03-30T22:30:00Z"_s, u"2025-03-29T22:45:00Z"_s, std::nullopt,
             "%-d. %b %H:%M"},
        // Fall back: 26 October 2025 has 25 hours.
        Case{"yesterday was the long day", u"2025-10-26T23:15:00Z"_s, u"2025-10-25T22:30:00Z"_s, u"I går "_s, "%H:%M"},
        Case{"25 hours ago, still yesterday", u"2025-10-26T23:15:00Z"_s, u"2025-10-26T00:10:00.5+02:00"_s, u"I går "_s, "%H:%M"},
        Case{"earlier this year", u"2025-10-26T23:15:00Z"_s, u"2025-06-05T08:07:00Z"_s, std::nullopt, "%-d. %b %H:%M"},
        Case{"new year's eve seen on new year's day", u"2026-01-01T00:30:00Z"_s, u"2025-12-31T21:00:00Z"_s, u"I går "_s, "%H:%M"},
        Case{"last year", u"2026-01-02T00:30:00Z"_s, u"2025-12-31T21:00:00Z"_s, std::nullopt, "%-d. %b %Y"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString expected = c.dayWord.value_or(QString()) + glibc(c.format, *c.date);
        EXPECT_EQ(RecordingRowText::timestamp(c.date, at(c.now), oslo), expected);
        // The default calendar is the system's zone, here Oslo too.
        EXPECT_EQ(RecordingRowText::timestamp(c.date, at(c.now), RecordingRowText::defaultCalendar()), expected);
    }
    // No date, a date without a time, plain words, and a time without a zone offset. All four give
    // an empty timestamp and the undated section rather than a guess.
    for (const std::optional<QString>& unusable :
         {std::optional<QString>(), std::optional<QString>(u"2025-03-29"_s), std::optional<QString>(u"i går"_s),
          std::optional<QString>(u"2025-03-29T10:00:00"_s)}) {
        EXPECT_EQ(RecordingRowText::timestamp(unusable, at(u"2025-03-30T10:00:00Z"_s), oslo), QString());
        EXPECT_EQ(RecordingRowText::sectionTitle(unusable, at(u"2025-03-30T10:00:00Z"_s), oslo), u"Udatert"_s);
    }
}

TEST_F(RecordingRowTextTest, EveryMonthReadsAsTheNorwegianLocaleSpellsIt)
{
    // The last day of the year, so every month of 2025 has a fifth day that lies in the past.
    const QDateTime now = at(u"2025-12-31T12:00:00Z"_s);
    for (int month = 1; month <= 12; ++month) {
        SCOPED_TRACE(month);
        // The number is padded to two digits, so month 3 gives "03" as ISO dates need.
        const QString thisYear = u"2025-%1-05T09:41:00Z"_s.arg(month, 2, 10, QLatin1Char('0'));
        const QString lastYear = u"2024-%1-15T09:41:00Z"_s.arg(month, 2, 10, QLatin1Char('0'));
        EXPECT_EQ(RecordingRowText::timestamp(thisYear, now, oslo), glibc("%-d. %b %H:%M", thisYear));
        EXPECT_EQ(RecordingRowText::timestamp(lastYear, now, oslo), glibc("%-d. %b %Y", lastYear));
        // The stand-alone month name, with a capital.
        EXPECT_EQ(RecordingRowText::sectionTitle(lastYear, now, oslo), capitalised(glibc("%OB %Y", lastYear)));
        // 5 December is 26 days before now and falls under "Siste 30 dager", so it has no month
        // title to compare.
        if (month < 12) {
            EXPECT_EQ(RecordingRowText::sectionTitle(thisYear, now, oslo), capitalised(glibc("%OB", thisYear)));
        }
    }
}

TEST_F(RecordingRowTextTest, SectionsCountCalendarDaysNotHours)
{
    const QString now = u"2025-03-30T22:15:00Z"_s; // 31 March 00:15, summer time
    struct Case {
        const char* name;
        QString date;
        std::optional<QString> title;
        // Used only when title is absent, and null in the other rows.
        const char* monthFormat;
    };
    // Days are counted between local dates, seen from 31 March. 24 March 23:30Z is the 25th in
    // Oslo, six days back, and stays in the week. 23 March 23:30Z is the 24th, seven days back,
    // and moves on although fewer than seven full days have passed. 2 March is 29 days back and
    // still inside the 30; 1 March is 30 days back and gets its month. A coming date also gets its
    // month: 31 March 23:00Z is 1 April.
    const std::array cases{
        Case{"a quarter of an hour ago", u"2025-03-30T22:00:00Z"_s, u"I dag"_s, nullptr},
        Case{"yesterday, the short day", u"2025-03-29T23:30:00Z"_s, u"Siste 7 dager"_s, nullptr},
        Case{"six days back, under six days ago", u"2025-03-24T23:30:00Z"_s, u"Siste 7 dager"_s, nullptr},
        Case{"seven days back, under seven days ago", u"2025-03-23T23:30:00Z"_s, u"Siste 30 dager"_s, nullptr},
        Case{"29 days back", u"2025-03-02T09:00:00Z"_s, u"Siste 30 dager"_s, nullptr},
        Case{"30 days back, same year", u"2025-03-01T09:00:00Z"_s, std::nullopt, "%OB"},
        Case{"tomorrow", u"2025-03-31T23:00:00Z"_s, std::nullopt, "%OB"},
        Case{"last year", u"2024-12-31T09:00:00Z"_s, std::nullopt, "%OB %Y"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString expected = c.title ? *c.title : capitalised(glibc(c.monthFormat, c.date));
        EXPECT_EQ(RecordingRowText::sectionTitle(c.date, at(now), oslo), expected);
    }
}

// Goes through the real parser, so a key left out of the JSON reaches the text rules just as
// fromJson leaves it.
SessionListItem row(const QByteArray& json)
{
    return SessionListItem::fromJson(WireJson::parse(json));
}

TEST_F(RecordingRowTextTest, RowTitleAndSubtitle)
{
    const QDateTime now = at(u"2025-03-14T12:00:00Z"_s);
    // 08:26:53Z is 09:26 in Oslo before summer time starts; seconds and fractions are not shown.
    const QString today = u"I dag 09:26"_s;
    struct Case {
        const char* name;
        QByteArray json;
        RecordingRowText::Row text;
    };
    // Titles are trimmed; in the raw string, \n is a JSON escape that the parser turns into a line
    // break. A titled row joins date and note text with a middle dot, or shows just the one it
    // has, and drops a template name equal to the title. An untitled row with one note takes its
    // custom title, then its template name, then "Notat". With no notes or several, the date
    // becomes the title and is not repeated below; without a date it is "Opptak".
    const std::array cases{
        Case{"titled, no notes",
             R"({"id":"s","title":" Styremøte\n","created_at":"2025-03-14T08:26:53Z"})",
             {u"Styremøte"_s, today}},
        Case{
            "titled, one note of another template",
            R"({"id":"s","title":"Styremøte","created_at":"2025-03-14T08:26:53.589Z","notes":[{"id":"n","template_name":"Referat"}]})",
            {u"Styremøte"_s, today + u" \u00b7 Referat"_s}},
        Case{
            "titled, one note of the same name",
            R"({"id":"s","title":"Referat ","created_at":"2025-03-14T08:26:53Z","notes":[{"id":"n","template_name":"Referat"}]})",
            {u"Referat"_s, today}},
        Case{"titled, one note, no date",
             R"({"id":"s","title":"Styremøte","notes":[{"id":"n","template_name":"Referat"}]})",
             {u"Styremøte"_s, u"Referat"_s}},
        Case{"titled, three notes",
             R"({"id":"s","title":"Styremøte","created_at":"2025-03-14T08:26:53Z","notes":[{"id":"a"},{"id":"b"},{"id":"c"}]})",
             {u"Styremøte"_s, today + u" \u00b7 3 notater"_s}},
        Case{"untitled, no notes", R"({"id":"s","title":"  ","created_at":"2025-03-14T08:26:53Z"})", {today, QString()}},
        Case{"untitled, no notes, no date", R"({"id":"s"})", {u"Opptak"_s, QString()}},
        Case{
            "untitled, one titled note",
            R"({"id":"s","created_at":"2025-03-14T08:26:53Z","notes":[{"id":"n","custom_title":"Oppsummering","template_name":"Referat"}]})",
            {u"Oppsummering"_s, today}},
        Case{"untitled, one note of a template",
             R"({"id":"s","created_at":"2025-03-14T08:26:53Z","notes":[{"id":"n","template_name":"Referat"}]})",
             {u"Referat"_s, today}},
        Case{"untitled, one bare note", R"({"id":"s","notes":[{"id":"n"}]})", {u"Notat"_s, QString()}},
        Case{"untitled, two notes, no date", R"({"id":"s","notes":[{"id":"a"},{"id":"b"}]})", {u"Opptak"_s, u"2 notater"_s}},
        Case{"untitled, two notes",
             R"({"id":"s","created_at":"2025-03-14T08:26:53Z","notes":[{"id":"a"},{"id":"b"}]})",
             {today, u"2 notater"_s}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(RecordingRowText::make(row(c.json), now, oslo), c.text);
    }
}

TEST_F(RecordingRowTextTest, SectionsKeepTheOrderOfTheirFirstRows)
{
    const QDateTime now = at(u"2025-03-14T12:00:00Z"_s);
    // Deliberately not in date order: rows 4 and 6 belong to sections opened earlier by rows 1 and
    // 2, and must join them instead of opening new ones. The undated section comes before January
    // because row 3 comes before row 5.
    const QList<SessionListItem> rows{
        row(R"({"id":"1","created_at":"2025-03-14T09:00:00Z"})"),
        row(R"({"id":"2","created_at":"2025-03-10T09:00:00Z"})"),
        row(R"({"id":"3"})"),
        row(R"({"id":"4","created_at":"2025-03-14T07:00:00Z"})"),
        row(R"({"id":"5","created_at":"2025-01-10T09:00:00Z"})"),
        row(R"({"id":"6","created_at":"2025-03-09T09:00:00Z"})"),
    };
    const QList<SessionListSection> sections = SessionListSections::group(rows, now);
    // Joins the ids into one text, so a single comparison checks both which rows a section holds
    // and their order.
    const auto ids = [](const SessionListSection& section) {
        QStringList list;
        for (const SessionListItem& item : section.sessions)
            list.append(item.id);
        return list.join(u',');
    };
    // Fatal, because the lines below index four sections.
    ASSERT_EQ(sections.size(), 4);
    EXPECT_EQ(sections[0].title, u"I dag"_s);
    EXPECT_EQ(ids(sections[0]), u"1,4"_s);
    EXPECT_EQ(sections[1].title, u"Siste 7 dager"_s);
    EXPECT_EQ(ids(sections[1]), u"2,6"_s);
    EXPECT_EQ(sections[2].title, u"Udatert"_s);
    EXPECT_EQ(ids(sections[2]), u"3"_s);
    EXPECT_EQ(sections[3].title, capitalised(glibc("%OB", u"2025-01-10T09:00:00Z"_s)));
    // The title doubles as the id, which works as long as rows with equal titles share one
    // section.
    EXPECT_EQ(sections[3].id(), sections[3].title);
    EXPECT_TRUE(SessionListSections::group({}, now).isEmpty());
}

} // namespace
