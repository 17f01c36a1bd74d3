/*
 * Checks the rules behind the list of sessions: when to load another page, which copy of a session
 * to show, what a row offers on this client, what a deletion text says and which form fields still
 * lack a value. Rows are decoded from JSON literals with the client's own wire types, so the row
 * rules are tested together with the decoding. The other rules take their inputs as arguments, and
 * no state passes from one test to the next.
 */
#include "OrvaneClient/Presentation/SessionDeletionCopy.h"
#include "OrvaneClient/Presentation/SessionFieldValidation.h"
#include "OrvaneClient/Presentation/SessionListPaging.h"
#include "OrvaneClient/Presentation/SessionSnapshotResolver.h"
#include "OrvaneClient/Wire/SessionListItem.h"
#include "OrvaneClient/Wire/WireJson.h"

#include <gtest/gtest.h>

#include <array>

using namespace orvane;
using namespace Qt::StringLiterals;

namespace {

// Goes through the wire parser rather than setting members, so a test names just the keys its rule
// depends on and the rest take what fromJson gives them.
SessionListItem row(const QByteArray& json)
{
    return SessionListItem::fromJson(WireJson::parse(json));
}

TEST(SessionListPaging, PagesTriggerAndLatePages)
{
    EXPECT_EQ(SessionListPaging::pageSize, 100);
    EXPECT_EQ(SessionListPaging::prefetchThreshold, 15);
    struct Case {
        qint64 loaded;
        qint64 pages;
        qint64 trigger;
    };
    // Pages are the loaded rows divided by 100 and rounded up, with at least one: 100 gives 1, 101
    // gives 2, 250 gives 3. The trigger lies 15 rows before the end and stops at 0: 250 - 15 =
    // 235, while 10 and -3 give 0.
    for (const Case c : std::array{Case{-3, 1, 0}, Case{0, 1, 0}, Case{1, 1, 0}, Case{10, 1, 0}, Case{15, 1, 0}, Case{100, 1, 85},
                                   Case{101, 2, 86}, Case{120, 2, 105}, Case{250, 3, 235}}) {
        SCOPED_TRACE(c.loaded);
        EXPECT_EQ(SessionListPaging::pagesToCover(c.loaded), c.pages);
        EXPECT_EQ(SessionListPaging::triggerIndex(c.loaded), c.trigger);
        // Without rows there is no last index to ask about. Where the trigger is 0, the first
        // check passes index -1, which must not ask either.
        if (c.loaded > 0) {
            // Every row at or past the trigger asks, so a scroll that skips it still does.
            EXPECT_FALSE(SessionListPaging::asksForNextPage(c.trigger - 1, c.loaded));
            EXPECT_TRUE(SessionListPaging::asksForNextPage(c.trigger, c.loaded));
            EXPECT_TRUE(SessionListPaging::asksForNextPage(c.loaded - 1, c.loaded));
        }
    }
    // The trigger index of an empty list is 0 as well, so the index alone cannot decide; the count
    // has to be looked at too.
    EXPECT_FALSE(SessionListPaging::asksForNextPage(0, 0));
    EXPECT_TRUE(SessionListPaging::shouldAppend(true, 100, 100));
    // Another page was appended in between, or the scope changed meanwhile.
    EXPECT_FALSE(SessionListPaging::shouldAppend(true, 100, 200));
    EXPECT_FALSE(SessionListPaging::shouldAppend(false, 100, 100));
}

TEST(SessionSnapshotResolver, TheListsCopyWinsWholeElseTheFallback)
{
    // Shares its id with two list entries but not the title, so the comparison tells which copy
    // came back.
    const SessionListItem fallback = row(R"({"id":"b","title":"Nyere tittel"})");
    const QList<SessionListItem> list{row(R"({"id":"a","title":"A"})"), row(R"({"id":"b","title":"Fra listen"})"),
                                      row(R"({"id":"b","title":"Andre kopi"})")};
    // Of two entries with the same id, the first is returned.
    EXPECT_EQ(SessionSnapshotResolver::resolve(u"b"_s, list, fallback), list[1]);
    // Ids are compared with their case, and the fallback is returned as it is, though its own id
    // is not the one asked for.
    EXPECT_EQ(SessionSnapshotResolver::resolve(u"B"_s, list, fallback), fallback);
    EXPECT_EQ(SessionSnapshotResolver::resolve(u"b"_s, {}, fallback), fallback);
}

TEST(SessionListItem, RowRulesForTheDesktopClient)
{
    using Surface = SessionDetailChoice::Surface;
    const QString here = u"mac_app"_s;
    struct Case {
        const char* name;
        QByteArray json;
        Surface surface;
        ResumeAffordance resume;
        bool canFinalize;
    };
    // Resuming follows the origin of the primary input, not the state: mac_app and ios_app can go
    // on here, web is named as the other place, and a missing input leaves the place unnamed.
    // Finalizing needs a paused primary input. The first two rows are both paused with notes, yet
    // open different surfaces; they differ in origin and in needs_you.
    const std::array cases{
        Case{
            "paused in the phone app, with notes",
            R"({"id":"s","notes":[{"id":"n"}],"primary_input":{"id":"i","status":"paused","origin":"ios_app"},"presentation":{"state":"paused","needs_you":true}})",
            Surface::compose, ResumeAffordance::performHere(), true},
        Case{
            "paused here, with notes",
            R"({"id":"s","notes":[{"id":"n"}],"primary_input":{"id":"i","status":"paused","origin":"mac_app"},"presentation":{"state":"paused"}})",
            Surface::note, ResumeAffordance::performHere(), true},
        Case{"paused on the web",
             R"({"id":"s","primary_input":{"id":"i","status":"paused","origin":"web"},"presentation":{"state":"paused"}})",
             Surface::compose, ResumeAffordance::elsewhere(u"Web"_s), true},
        Case{"paused without a primary input", R"({"id":"s","presentation":{"state":"paused"}})", Surface::compose,
             ResumeAffordance::elsewhere(std::nullopt), false},
        Case{"recording on the web",
             R"({"id":"s","primary_input":{"id":"i","status":"active","origin":"web"},"presentation":{"state":"recording"}})",
             Surface::compose, ResumeAffordance::elsewhere(u"Web"_s), false},
        Case{
            "failed capture",
            R"({"id":"s","primary_input":{"id":"i","status":"failed","origin":"mac_app"},"presentation":{"state":"capture_failed"}})",
            Surface::failure, ResumeAffordance::performHere(), false},
        Case{
            "ready with notes",
            R"({"id":"s","notes":[{"id":"n"}],"primary_input":{"id":"i","status":"completed","origin":"ios_app"},"presentation":{"state":"ready"}})",
            Surface::note, ResumeAffordance::performHere(), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const SessionListItem item = row(c.json);
        EXPECT_EQ(item.detailSurface(here), c.surface);
        EXPECT_EQ(item.resumeAffordance(here), c.resume);
        EXPECT_EQ(item.canFinalizeRecording(here), c.canFinalize);
    }
}

TEST(SessionDeletionCopy, NamesUpToSixNotesAndCountsTheRest)
{
    EXPECT_EQ(SessionDeletionCopy::deleteDocumentMessage({}), u"Notatet slettes."_s);
    EXPECT_EQ(SessionDeletionCopy::deleteDocumentMessage({u"Referat"_s}), u"Notatet slettes."_s);
    EXPECT_EQ(SessionDeletionCopy::deleteDocumentMessage({u"Referat"_s, u"Notat"_s}),
              u"Alle 2 notatene i dokumentet slettes:\n\u2022 Referat\n\u2022 Notat"_s);
    const QStringList six{u"A"_s, u"B"_s, u"C"_s, u"D"_s, u"E"_s, u"F"_s};
    EXPECT_EQ(SessionDeletionCopy::deleteDocumentMessage(six),
              u"Alle 6 notatene i dokumentet slettes:\n\u2022 A\n\u2022 B\n\u2022 C\n\u2022 D\n\u2022 E\n\u2022 F"_s);
    // The heading counts all seven, the list stops after six, and the last bullet carries the
    // difference, 7 - 6 = 1.
    EXPECT_EQ(SessionDeletionCopy::deleteDocumentMessage(six + QStringList{u"G"_s}),
              u"Alle 7 notatene i dokumentet slettes:\n\u2022 A\n\u2022 B\n\u2022 C\n\u2022 D\n\u2022 E\n\u2022 F\n"
              u"\u2022 \u2026 og 1 til"_s);

    // One other note has its own sentence; every other count, none
    // included, is named by its number.
    const std::array<std::pair<qint64, QString>, 4> oneNote{{
        {0, u"Bare dette notatet slettes. De 0 andre notatene i dokumentet beholdes."_s},
        {1, u"Bare dette notatet slettes. Det andre notatet i dokumentet beholdes."_s},
        {2, u"Bare dette notatet slettes. De 2 andre notatene i dokumentet beholdes."_s},
        {12, u"Bare dette notatet slettes. De 12 andre notatene i dokumentet beholdes."_s},
    }};
    for (const auto& [others, message] : oneNote) {
        SCOPED_TRACE(others);
        EXPECT_EQ(SessionDeletionCopy::deleteSingleNoteMessage(others), message);
    }
}

// The label repeats the key, so an expected label shows which field it came from. Leaving out the
// last argument keeps optional unset, which the validation treats as required.
SchemaFieldEntry field(const char* key, SchemaField::FieldType type, std::optional<bool> optional = std::nullopt)
{
    SchemaField schemaField;
    schemaField.type = type;
    schemaField.label = u"Etikett "_s + QString::fromUtf8(key);
    schemaField.optional = optional;
    return {QString::fromUtf8(key), schemaField};
}

TEST(SessionFieldValidation, RequiredFormFieldsWithoutAUsableValue)
{
    using T = SchemaField::FieldType;
    // Notes is skipped as optional; recording, attachment and brief are skipped for their types,
    // audio, file and document, though they have no value either.
    const QList<SchemaFieldEntry> schema{
        field("date", T::date),           field("attendees", T::array), field("agenda", T::text),
        field("place", T::string, false), field("kind", T::select),     field("notes", T::text, true),
        field("recording", T::audio),     field("attachment", T::file), field("brief", T::document),
        field("summary", T::string),      field("tags", T::array),
    };
    // Attendees holds one null string and counts as filled, while the empty array of tags does
    // not. Place and kind have no entry at all, which is missing too. The result keeps the order
    // of the schema, not of this map: date, place, kind, tags.
    const QMap<QString, FieldValue> values{
        {u"date"_s, FieldValue::string(u" \t "_s)}, {u"attendees"_s, FieldValue::stringArray({QString()})},
        {u"agenda"_s, FieldValue::string(u"\n"_s)}, {u"summary"_s, FieldValue::string(u"Kort"_s)},
        {u"tags"_s, FieldValue::stringArray({})},
    };
    // The agenda of only a line break is filled; blanks and tabs are not.
    EXPECT_EQ(SessionFieldValidation::missingRequiredLabels(schema, values),
              (QStringList{u"Etikett date"_s, u"Etikett place"_s, u"Etikett kind"_s, u"Etikett tags"_s}));
    EXPECT_TRUE(SessionFieldValidation::missingRequiredLabels({}, values).isEmpty());

    // One alone takes the singular; zero reads as a plural.
    EXPECT_EQ(SessionFieldValidation::missingRequiredCaption(1), u"1 påkrevd felt gjenstår"_s);
    EXPECT_EQ(SessionFieldValidation::missingRequiredCaption(3), u"3 påkrevde felter gjenstår"_s);
    EXPECT_EQ(SessionFieldValidation::missingRequiredCaption(0), u"0 påkrevde felter gjenstår"_s);
}

} // namespace
