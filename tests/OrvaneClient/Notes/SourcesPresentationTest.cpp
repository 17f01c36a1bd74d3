/*
 * Checks how the inputs and field values of a session become rows for display. Audio inputs turn
 * into recording rows, while templatesInUse merges the schemas of the templates in use and
 * fieldRows uses the result to order, label and format the values. sessionSources joins both
 * halves and leaves out a value whose field an input already fills.
 */
#include "OrvaneClient/Notes/SourcesPresentation.h"

#include <gtest/gtest.h>

#include <array>

using namespace orvane;
using namespace Qt::StringLiterals;

namespace {

// Passing std::nullopt makes an input without a kind; leaving the argument out makes a recording.
SessionInput input(const QString& id, InputStatus status, std::optional<PrimaryInputKind> kind = PrimaryInputKind::recording)
{
    SessionInput made;
    made.id = id;
    made.status = status;
    made.sourceKind = kind;
    return made;
}

SchemaFieldEntry field(const QString& key, const QString& label, SchemaField::FieldType type = SchemaField::FieldType::string)
{
    SchemaField schemaField;
    schemaField.type = type;
    schemaField.label = label;
    return SchemaFieldEntry{key, schemaField};
}

// The id doubles as the name, as these tests tell templates apart by id.
UserTemplate userTemplate(const QString& id, QList<SchemaFieldEntry> schema)
{
    UserTemplate made;
    made.id = id;
    made.name = id;
    made.inputSchema = std::move(schema);
    return made;
}

FieldValue text(const QString& value)
{
    return FieldValue::string(value);
}

} // namespace

TEST(SourcesPresentation, RecordingRowsCarryTitleDurationBadgesAndDownload)
{
    struct Case {
        const char* what;
        qint64 durationMs;
        std::optional<QString> durationText;
    };
    // Milliseconds are cut to whole seconds, not rounded: 61'500 gives 61 seconds, shown as 1:01.
    // Below one second there is no text at all. From 3'600'000 on hours appear and the minutes get
    // two digits: 3'725'000 is 3725 seconds, or 1 hour, 2 minutes and 5 seconds, shown as 1:02:05.
    const std::array durations{
        Case{"below a second", 999, std::nullopt},           Case{"one second", 1000, u"0:01"_s},
        Case{"just under a minute", 59'999, u"0:59"_s},      Case{"a minute and a half-second", 61'500, u"1:01"_s},
        Case{"just under an hour", 3'599'999, u"59:59"_s},   Case{"an hour", 3'600'000, u"1:00:00"_s},
        Case{"an hour and change", 3'725'000, u"1:02:05"_s}, Case{"ten hours", 36'000'000, u"10:00:00"_s},
    };
    for (const Case& c : durations) {
        SCOPED_TRACE(c.what);
        SessionInput recording = input(u"i"_s, InputStatus::completed);
        recording.totalDurationMs = c.durationMs;
        EXPECT_EQ(SourcesPresentation::recordingRow(recording).durationText, c.durationText);
    }

    struct Language {
        std::optional<QString> language;
        std::optional<QString> badge;
    };
    // "auto" names no language, so it gives no badge in either letter case, just like an absent or
    // empty value. Other codes are put in capitals whole, region included.
    const std::array languages{Language{std::nullopt, std::nullopt}, Language{u""_s, std::nullopt},
                               Language{u"auto"_s, std::nullopt},    Language{u"AUTO"_s, std::nullopt},
                               Language{u"nb"_s, u"NB"_s},           Language{u"en-us"_s, u"EN-US"_s}};
    for (const Language& c : languages) {
        SCOPED_TRACE(c.language.value_or(u"(none)"_s).toStdString());
        SessionInput recording = input(u"i"_s, InputStatus::completed);
        recording.language = c.language;
        EXPECT_EQ(SourcesPresentation::recordingRow(recording).languageBadge, c.badge);
    }

    // The title is left unset here, which brings in the default "Opptak". The empty title further
    // down is a set value and stays empty.
    SessionInput untitled = input(u"a"_s, InputStatus::purged);
    const SourcesPresentation::RecordingRow purged = SourcesPresentation::recordingRow(untitled);
    EXPECT_EQ(purged.title, u"Opptak"_s);
    EXPECT_EQ(purged.badge, (StatusBadge{u"trash"_s, StatusKind::neutral, u"Slettet"_s}));
    EXPECT_FALSE(purged.canDownload);
    EXPECT_EQ(purged.purgedNotice, u"Lydfilen er slettet etter lagringsperioden – transkriptet er beholdt"_s);

    SessionInput emptyTitle = input(u"b"_s, InputStatus::transcribed);
    emptyTitle.title = u""_s;
    const SourcesPresentation::RecordingRow transcribed = SourcesPresentation::recordingRow(emptyTitle);
    EXPECT_EQ(transcribed.id, u"b"_s);
    EXPECT_EQ(transcribed.title, u""_s);
    // Transcribed and completed recordings can be downloaded; one still processing or already
    // purged cannot.
    EXPECT_TRUE(transcribed.canDownload);
    EXPECT_EQ(transcribed.purgedNotice, std::nullopt);
    EXPECT_TRUE(SourcesPresentation::recordingRow(input(u"c"_s, InputStatus::completed)).canDownload);
    EXPECT_FALSE(SourcesPresentation::recordingRow(input(u"d"_s, InputStatus::processing)).canDownload);
}

TEST(SourcesPresentation, OnlyAudioInputsBecomeRecordingsAndInputFieldsAreNotRepeated)
{
    // The document fills the field "agenda", so the value under that key further down must not
    // show up a second time as a field row.
    SessionInput document = input(u"doc"_s, InputStatus::completed, PrimaryInputKind::document);
    document.fieldKey = u"agenda"_s;
    // Of these, recording and audioFile count as audio. An input without a kind or with an unknown
    // one is left out rather than taken for a recording.
    const QList<SessionInput> inputs{
        input(u"rec"_s, InputStatus::completed),
        document,
        input(u"txt"_s, InputStatus::completed, PrimaryInputKind::text),
        input(u"url"_s, InputStatus::completed, PrimaryInputKind::url),
        input(u"none"_s, InputStatus::completed, std::nullopt),
        input(u"odd"_s, InputStatus::completed, PrimaryInputKind::unknown),
        input(u"file"_s, InputStatus::completed, PrimaryInputKind::audioFile),
    };
    const QMap<QString, FieldValue> values{{u"agenda"_s, text(u"fra dokumentet"_s)}, {u"kunde"_s, text(u"Nordlys"_s)}};
    const SourcesPresentation::SessionSources sources = SourcesPresentation::sessionSources(inputs, values, {});
    QStringList recordingIDs;
    for (const auto& row : sources.recordings)
        recordingIDs.append(row.id);
    EXPECT_EQ(recordingIDs, (QStringList{u"rec"_s, u"file"_s}));
    // With no templates given there is no label for "kunde", so the key takes its place.
    EXPECT_EQ(sources.fields, (QList<SourcesPresentation::FieldRow>{{u"kunde"_s, u"kunde"_s, u"Nordlys"_s}}));
    EXPECT_FALSE(sources.isEmpty());

    // Neither input is audio and there are no field values, so both halves are empty although
    // inputs exist.
    const QList<SessionInput> nothingAudible{document, input(u"none"_s, InputStatus::completed, std::nullopt)};
    EXPECT_TRUE(SourcesPresentation::sessionSources(nothingAudible, std::nullopt, {}).isEmpty());
}

TEST(SourcesPresentation, FieldRowsFollowTheMergedSchemaThenTheRestByKey)
{
    // "kunde" occurs in t1 and t2 with different labels, which shows whose label wins. No note
    // uses t3, so its field must not appear.
    const QList<UserTemplate> templates{
        userTemplate(u"t1"_s, {field(u"kunde"_s, u"Kunde"_s), field(u"dato"_s, u"Dato"_s, SchemaField::FieldType::date),
                               field(u"vedlegg"_s, u"Vedlegg"_s, SchemaField::FieldType::file)}),
        userTemplate(u"t2"_s,
                     {field(u"deltakere"_s, u"Deltakere"_s, SchemaField::FieldType::array), field(u"kunde"_s, u"Kunde (t2)"_s)}),
        userTemplate(u"t3"_s, {field(u"ubrukt"_s, u"Ikke i bruk"_s)}),
    };
    // The ids come in another order than the templates, with a repeat and a note that has no
    // template.
    const QList<SchemaFieldEntry> entries =
        SourcesPresentation::templatesInUse({u"t2"_s, std::nullopt, u"t1"_s, u"t1"_s}, templates);
    QStringList keys;
    for (const SchemaFieldEntry& entry : entries)
        keys.append(entry.key);
    // Template order, not note order; the attachment field is left out; a
    // shared key once, where the first template puts it.
    EXPECT_EQ(keys, (QStringList{u"kunde"_s, u"dato"_s, u"deltakere"_s}));

    // Covers what counts as blank: an empty array and a value of spaces and tabs give no row, but
    // a lone line break does. Values that are shown keep their outer spaces, as "  Nordlys  "
    // does.
    const QMap<QString, FieldValue> values{
        {u"b"_s, text(u"bee"_s)},
        {u"a"_s, FieldValue::stringArray({u"A"_s, u"B"_s})},
        {u"dato"_s, text(u"2025-03-05"_s)},
        {u"kunde"_s, text(u"  Nordlys  "_s)},
        {u"deltakere"_s, FieldValue::stringArray({})},
        {u"tom"_s, text(u" \t "_s)},
        {u"linje"_s, text(u"\n"_s)},
        {u"\U0001F600"_s, text(u"emoji"_s)},
        {u"\uFB01"_s, text(u"ligatur"_s)},
    };
    // The schema fields come first, under their labels. "deltakere" is missing because its array
    // is empty. The remaining keys follow in sorted order, each serving as its own label.
    const QList<SourcesPresentation::FieldRow> expected{
        {u"kunde"_s, u"Kunde"_s, u"  Nordlys  "_s},
        {u"dato"_s, u"Dato"_s, u"5. mars 2025"_s},
        {u"a"_s, u"a"_s, u"A, B"_s},
        {u"b"_s, u"b"_s, u"bee"_s},
        {u"linje"_s, u"linje"_s, u"\n"_s},
        // U+FB01 sorts before U+1F600 by scalar value, after it in UTF-16.
        {u"\uFB01"_s, u"\uFB01"_s, u"ligatur"_s},
        {u"\U0001F600"_s, u"\U0001F600"_s, u"emoji"_s},
    };
    EXPECT_EQ(SourcesPresentation::fieldRows(values, entries), expected);

    // No template in use: every value under its own key, in key order.
    EXPECT_TRUE(SourcesPresentation::templatesInUse({std::nullopt, u"missing"_s}, templates).isEmpty());
    EXPECT_EQ(SourcesPresentation::fieldRows({{u"b"_s, text(u"2"_s)}, {u"a"_s, text(u"1"_s)}}, {}),
              (QList<SourcesPresentation::FieldRow>{{u"a"_s, u"a"_s, u"1"_s}, {u"b"_s, u"b"_s, u"2"_s}}));
}

TEST(SourcesPresentation, OnlyRealDaysOfDateFieldsAreWrittenOut)
{
    struct Case {
        const char* what;
        QString value;
        std::optional<SchemaField::FieldType> type;
        QString expected;
    };
    // A date field is rewritten when its value is a real calendar day, with a Norwegian month name
    // and no leading zero on the day. Month 13 and free text pass through as stored, and so does a
    // valid date in a field of another type.
    const std::array cases{
        Case{"a day", u"2025-03-05"_s, SchemaField::FieldType::date, u"5. mars 2025"_s},
        Case{"December", u"2024-12-24"_s, SchemaField::FieldType::date, u"24. desember 2024"_s},
        Case{"no such day", u"2025-13-40"_s, SchemaField::FieldType::date, u"2025-13-40"_s},
        Case{"a spelled-out day", u"5. mars"_s, SchemaField::FieldType::date, u"5. mars"_s},
        Case{"not a date field", u"2025-03-05"_s, SchemaField::FieldType::string, u"2025-03-05"_s},
        Case{"no field type", u"2025-03-05"_s, std::nullopt, u"2025-03-05"_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(SourcesPresentation::displayValue(text(c.value), c.type), c.expected);
        // A schema entry needs some type, so a missing one becomes text, which is not a date
        // either. value(0) yields a default row if the list is empty, so a lost row shows up as a
        // failed comparison instead of an access out of bounds.
        EXPECT_EQ(SourcesPresentation::fieldRows({{u"k"_s, text(c.value)}},
                                                 {field(u"k"_s, u"K"_s, c.type.value_or(SchemaField::FieldType::text))})
                      .value(0)
                      .value,
                  c.expected);
    }
    // Asked for directly, an empty array gives an empty string; fieldRows is what leaves such a
    // value out.
    EXPECT_EQ(SourcesPresentation::displayValue(FieldValue::stringArray({}), std::nullopt), u""_s);
}
