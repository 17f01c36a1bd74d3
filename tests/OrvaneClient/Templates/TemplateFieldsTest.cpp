/*
 * Checks how a template's input schema is turned into form groups, date values, prefilled values
 * and attachment lists. Small builders make schema entries, templates and field values, and the
 * tests feed them to stateless calls and compare whole results. Dates are the delicate part: a
 * moment is stored as the calendar day in the local time zone, so those tests set the zone for a
 * scope before converting anything. The prefill test relies on the same day format for its date
 * defaults.
 */
#include "OrvaneClient/Templates/SchemaDateDefaults.h"
#include "OrvaneClient/Templates/SchemaFieldDates.h"
#include "OrvaneClient/Templates/SchemaFieldGrouping.h"
#include "OrvaneClient/Templates/SessionFieldPrefill.h"
#include "OrvaneClient/Templates/TemplateAttachments.h"

#include "../Wire/WireFixture.h"
#include "support/ScopedTimeZone.h"

#include <gtest/gtest.h>

#include <array>

using namespace orvane;
using namespace Qt::StringLiterals;

namespace {

using FieldType = SchemaField::FieldType;
using Values = QMap<QString, FieldValue>;

// Unset flags stay distinct from false, so tests can cover both. An empty label falls back to the
// key in upper case, which keeps labels non-empty when a test does not care about them.
SchemaFieldEntry entry(const QString& key, FieldType type, std::optional<bool> optional = std::nullopt,
                       std::optional<bool> advanced = std::nullopt, const QString& label = QString())
{
    return {key, SchemaField{type, label.isEmpty() ? key.toUpper() : label, optional, {}, {}, advanced}};
}

QStringList keysOf(const QList<SchemaFieldEntry>& entries)
{
    QStringList keys;
    for (const auto& e : entries)
        keys << e.key;
    return keys;
}

UserTemplate withSchema(QList<SchemaFieldEntry> schema)
{
    UserTemplate t;
    t.inputSchema = std::move(schema);
    return t;
}

// Builds the moment in UTC so that its meaning does not depend on the zone a test has set.
QDateTime utc(int y, int mo, int d, int h, int mi)
{
    return QDateTime(QDate(y, mo, d), QTime(h, mi), Qt::UTC);
}

// A null or empty string still makes a value that is present, which is different from having no
// entry in the map.
FieldValue text(const QString& t)
{
    return FieldValue::string(t);
}

} // namespace

TEST(SchemaFieldGrouping, FormFieldsSplitByTheAdvancedFlagAndAttachmentsAreInNeither)
{
    // The three attachment types carry an unset, a true and a false flag, so their absence from
    // both groups cannot come from the flag. For the other fields unset and false both mean basic,
    // and schema order is kept within each group.
    const QList<SchemaFieldEntry> schema{
        entry(u"title"_s, FieldType::string),
        entry(u"notes"_s, FieldType::text, std::nullopt, true),
        entry(u"day"_s, FieldType::date, std::nullopt, false),
        entry(u"file"_s, FieldType::file),
        entry(u"audio"_s, FieldType::audio, std::nullopt, true),
        entry(u"document"_s, FieldType::document, std::nullopt, false),
        entry(u"people"_s, FieldType::array, std::nullopt, true),
        entry(u"kind"_s, FieldType::select),
    };
    EXPECT_EQ(keysOf(SchemaFieldGrouping::basicEntries(schema)), (QStringList{u"title"_s, u"day"_s, u"kind"_s}));
    EXPECT_EQ(keysOf(SchemaFieldGrouping::advancedEntries(schema)), (QStringList{u"notes"_s, u"people"_s}));
    EXPECT_TRUE(SchemaFieldGrouping::basicEntries({}).isEmpty());
}

TEST(SchemaFieldDates, APickedMomentIsStoredAsTheLocalCalendarDayAcrossDaylightSaving)
{
    struct Case {
        const char* name;
        const char* zone;
        QDateTime moment;
        const char* day;
    };
    // The moments lie close to midnight, where the UTC day and the local day can differ. Oslo is
    // one hour ahead of UTC in winter and two in summer: 23:30 UTC on 29 March is 00:30 on the
    // 30th, and 22:30 UTC on 25 October is 00:30 on the 26th. New York is four hours behind after
    // its change on 9 March, so 03:30 UTC on the 10th is 23:30 on the 9th.
    const std::array cases{
        Case{"00:30 in Oslo on the spring change is that day, not the evening before in UTC", "Europe/Oslo",
             utc(2025, 3, 29, 23, 30), "2025-03-30"},
        Case{"03:30 summer time just after the spring change", "Europe/Oslo", utc(2025, 3, 30, 1, 30), "2025-03-30"},
        Case{"00:30 summer time on the autumn change", "Europe/Oslo", utc(2025, 10, 25, 22, 30), "2025-10-26"},
        Case{"23:59 winter time at the end of the autumn change day", "Europe/Oslo", utc(2025, 10, 26, 22, 59), "2025-10-26"},
        Case{"00:00 in Oslo in midwinter", "Europe/Oslo", utc(2024, 12, 31, 23, 0), "2025-01-01"},
        Case{"23:30 in New York is not the next day in UTC", "America/New_York", utc(2025, 3, 10, 3, 30), "2025-03-09"},
        Case{"UTC itself", "UTC", utc(2025, 3, 29, 23, 30), "2025-03-29"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Has to be in place before any conversion below, since toLocalTime and the code under
        // test depend on the current zone.
        const test::ScopedTimeZone zone(c.zone);
        EXPECT_EQ(SchemaFieldDates::string(c.moment), QString::fromLatin1(c.day));
        // The same instant expressed in local time must give the same day, whichever form the
        // caller holds.
        const QDateTime asPicked = c.moment.toLocalTime();
        EXPECT_EQ(SchemaFieldDates::string(asPicked), QString::fromLatin1(c.day));
        // Going back from the text must land on local midnight of that day, and formatting that
        // moment must return the same text.
        const auto back = SchemaFieldDates::date(QString::fromLatin1(c.day));
        ASSERT_TRUE(back.has_value());
        EXPECT_EQ(back->toLocalTime().date(), QDate::fromString(QString::fromLatin1(c.day), Qt::ISODate));
        EXPECT_EQ(back->toLocalTime().time(), QTime(0, 0));
        EXPECT_EQ(SchemaFieldDates::string(*back), QString::fromLatin1(c.day));
    }
    const test::ScopedTimeZone oslo("Europe/Oslo");
    // A date picker hands over a local wall-clock time.
    EXPECT_EQ(SchemaFieldDates::string(QDateTime(QDate(2025, 3, 30), QTime(0, 30), Qt::LocalTime)), u"2025-03-30"_s);
    // Midnight on 30 March still has the winter offset of one hour, as the clocks change later
    // that night. In July the offset is two hours, hence 22:00 the evening before.
    EXPECT_EQ(SchemaFieldDates::date(u"2025-03-30"_s)->toUTC(), utc(2025, 3, 29, 23, 0));
    EXPECT_EQ(SchemaFieldDates::date(u"2025-07-01"_s)->toUTC(), utc(2025, 6, 30, 22, 0));
}

TEST(SchemaFieldDates, ADayWhoseMidnightIsSkippedStartsAtItsFirstMoment)
{
    // Chile moved its clocks from 00:00 to 01:00 on 11 September 2022.
    const test::ScopedTimeZone zone("America/Santiago");
    const auto start = SchemaFieldDates::date(u"2022-09-11"_s);
    ASSERT_TRUE(start.has_value());
    // The day is checked but not the hour, because 00:00 does not exist then. A start that slipped
    // back before the gap would fall on 10 September.
    EXPECT_EQ(start->toLocalTime().date(), QDate(2022, 9, 11));
    EXPECT_EQ(SchemaFieldDates::string(*start), u"2022-09-11"_s);
}

TEST(SchemaFieldDates, OnlyFourTwoAndTwoDigitsOfARealDayParse)
{
    struct Case {
        const char* text;
        std::optional<QDate> day;
    };
    // Shape and calendar are both tested: 2025-02-29 has the right digits but 2025 is no leap
    // year. Surrounding blanks, a final newline and a time part are rejected, not trimmed away.
    const std::array cases{
        Case{"2025-03-30", QDate(2025, 3, 30)},
        Case{"2024-02-29", QDate(2024, 2, 29)},
        Case{"0999-01-01", QDate(999, 1, 1)},
        Case{"2025-02-29", std::nullopt},
        Case{"2025-3-30", std::nullopt},
        Case{"30.03.2025", std::nullopt},
        Case{"2025-03-30T00:00:00Z", std::nullopt},
        Case{" 2025-03-30", std::nullopt},
        Case{"2025-03-30\n", std::nullopt},
        Case{"", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(SchemaFieldDates::day(QString::fromLatin1(c.text)), c.day);
        // Both functions must accept the same texts, so that a text read as a day can also be
        // turned into a moment.
        EXPECT_EQ(SchemaFieldDates::date(QString::fromLatin1(c.text)).has_value(), c.day.has_value());
    }
    // Years below 1000 are padded to four digits; otherwise the written text could not be read
    // back.
    EXPECT_EQ(SchemaFieldDates::string(QDate(999, 1, 1)), u"0999-01-01"_s);
}

TEST(SessionFieldPrefill, TypedBeatsStoredBeatsTheDateDefault)
{
    const test::ScopedTimeZone zone("Europe/Oslo");
    const QDateTime day = utc(2025, 3, 29, 23, 30); // 00:30 on 30 March in Oslo
    const QList<SchemaFieldEntry> schema{
        entry(u"typed"_s, FieldType::string),  entry(u"stored"_s, FieldType::array),   entry(u"meetingDay"_s, FieldType::date),
        entry(u"emptyDay"_s, FieldType::date), entry(u"storedDay"_s, FieldType::date), entry(u"nothing"_s, FieldType::text),
    };
    // The empty text for emptyDay counts as entered, so it blocks the date default. The key extra
    // is not in the schema and still survives.
    const Values entered{{u"typed"_s, text(u"mine"_s)}, {u"emptyDay"_s, text(QString())}, {u"extra"_s, text(u"kept"_s)}};
    // Stored values fill gaps for schema keys. The stored text for typed loses to the entered one,
    // and outside is dropped because the schema does not name it.
    const Values stored{{u"typed"_s, text(u"session's"_s)},
                        {u"stored"_s, FieldValue::stringArray({u"a"_s, u"b"_s})},
                        {u"storedDay"_s, text(u"2024-01-02"_s)},
                        {u"outside"_s, text(u"not copied"_s)}};

    // The key nothing is absent: it has no entered or stored value, and a text field gets no
    // default. Only meetingDay is left to receive the day.
    const Values expected{{u"typed"_s, text(u"mine"_s)},
                          {u"stored"_s, FieldValue::stringArray({u"a"_s, u"b"_s})},
                          {u"meetingDay"_s, text(u"2025-03-30"_s)},
                          {u"emptyDay"_s, text(QString())},
                          {u"storedDay"_s, text(u"2024-01-02"_s)},
                          {u"extra"_s, text(u"kept"_s)}};
    EXPECT_EQ(SessionFieldPrefill::values(entered, stored, schema, day), expected);

    struct Case {
        const char* name;
        Values values;
        Values expected;
    };
    // An empty string array is still a value and keeps meetingDay from being filled, even though
    // the field is a date. Non-date fields without a value stay absent.
    const std::array cases{
        Case{"date fields without a value get the day",
             {},
             {{u"meetingDay"_s, text(u"2025-03-30"_s)},
              {u"emptyDay"_s, text(u"2025-03-30"_s)},
              {u"storedDay"_s, text(u"2025-03-30"_s)}}},
        Case{"any value stays, of any kind",
             {{u"meetingDay"_s, FieldValue::stringArray({})}, {u"x"_s, text(u"y"_s)}},
             {{u"meetingDay"_s, FieldValue::stringArray({})},
              {u"x"_s, text(u"y"_s)},
              {u"emptyDay"_s, text(u"2025-03-30"_s)},
              {u"storedDay"_s, text(u"2025-03-30"_s)}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(SchemaDateDefaults::apply(c.values, schema, day), c.expected);
    }
}

TEST(TemplateAttachments, FilesAndDocumentsAreListedAudioIsNot)
{
    // Agenda has optional set to false, which is what makes an attachment required. The text and
    // audio fields must not be counted.
    const UserTemplate minutes =
        withSchema({entry(u"agenda"_s, FieldType::file, false, std::nullopt, u"Agenda"_s), entry(u"title"_s, FieldType::string),
                    entry(u"rec"_s, FieldType::audio, std::nullopt, std::nullopt, u"Opptak"_s)});
    // Its second label repeats the one in the other template, and bilag begins with a small letter
    // to show how labels are sorted.
    const UserTemplate report = withSchema({entry(u"appendix"_s, FieldType::document, true, std::nullopt, u"Vedlegg"_s),
                                            entry(u"agenda2"_s, FieldType::document, true, std::nullopt, u"Agenda"_s),
                                            entry(u"zebra"_s, FieldType::file, true, std::nullopt, u"bilag"_s)});
    // This audio field is required, so the flag alone must not make hasRequiredAttachment true.
    const UserTemplate onlyAudio = withSchema({entry(u"rec"_s, FieldType::audio, false)});
    const UserTemplate noSchema;

    struct Case {
        const char* name;
        QList<UserTemplate> templates;
        qsizetype fieldCount;
        QStringList labels;
        bool required;
    };
    // With both templates there are four fields but three labels, as Agenda occurs twice and is
    // listed once. The labels are sorted with capitals first, so bilag follows Vedlegg, and Agenda
    // comes first even though report declares Vedlegg before it.
    const std::array cases{
        Case{"a required file and optional documents", {minutes, report}, 4, {u"Agenda"_s, u"Vedlegg"_s, u"bilag"_s}, true},
        Case{"only optional ones", {report}, 3, {u"Agenda"_s, u"Vedlegg"_s, u"bilag"_s}, false},
        Case{"an audio field is no attachment", {onlyAudio, noSchema}, 0, {}, false},
        Case{"none", {}, 0, {}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(TemplateAttachments::attachmentFields(c.templates).size(), c.fieldCount);
        EXPECT_EQ(TemplateAttachments::attachmentLabels(c.templates), c.labels);
        EXPECT_EQ(TemplateAttachments::hasRequiredAttachment(c.templates), c.required);
    }
    // A label written decomposed is the same label.
    const UserTemplate decomposed = withSchema({entry(u"a"_s, FieldType::file, true, std::nullopt, u"A\u030Arsrapport"_s),
                                                entry(u"b"_s, FieldType::file, true, std::nullopt, u"\u00C5rsrapport"_s)});
    // A followed by U+030A is canonically equivalent to U+00C5, so the two fields share one label.
    EXPECT_EQ(TemplateAttachments::attachmentLabels({decomposed}).size(), 1);
}
