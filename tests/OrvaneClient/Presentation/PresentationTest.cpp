/*
 * Checks how session data from the wire is read, identified and judged. Fixture cases cover
 * reading and writing, and tables cover the exact matching of states, the cache key of a scope and
 * the reasons that block a note from being generated. The last table parses whole session rows
 * from JSON, so it also depends on the reading that the earlier tests check.
 */
#include "OrvaneClient/Presentation/GenerationBlock.h"
#include "OrvaneClient/Presentation/SessionListPage.h"
#include "OrvaneClient/Presentation/SessionPresentation.h"
#include "OrvaneClient/Presentation/SessionScope.h"
#include "OrvaneClient/Wire/WireJson.h"

#include "../Wire/WireFixture.h"

#include <gtest/gtest.h>

#include <array>

using namespace orvane;

namespace {

// The page envelope is only read; its written form here exists to compare.
QJsonValue readPage(const QJsonValue& input)
{
    const SessionListPage page = SessionListPage::fromEnvelope(input);
    QJsonArray items;
    // Items are written back in page order, so a reordered page would not compare equal.
    for (const SessionListItem& item : page.items)
        items.append(item.toJson());
    return QJsonObject{
        {QStringLiteral("items"), items}, {QStringLiteral("total"), page.total}, {QStringLiteral("has_more"), page.hasMore}};
}

} // namespace

TEST(SessionPresentation, ReadsAndWritesAsTheFixturesSay)
{
    // Each type name is paired with the function that handles its cases. The presentation is read
    // and written back, while the page goes through readPage.
    test::runWireFixtures(QStringLiteral("tests/OrvaneClient/Presentation/fixtures/presentation_types.json"),
                          {{QStringLiteral("SessionPresentation"), &test::readWriteRoundTrip<SessionPresentation>},
                           {QStringLiteral("SessionListPage"), &readPage}});
}

TEST(SessionPresentation, StateMatchesOnlyTheExactRawValue)
{
    struct Case {
        QString text;
        std::optional<PresentationState> state;
    };
    // Neither case nor blanks are forgiven: "Recording" and "ready " with a trailing space both
    // give no state.
    const std::array cases{
        Case{QStringLiteral("recording"), PresentationState::recording},
        Case{QStringLiteral("choose_template"), PresentationState::chooseTemplate},
        Case{QStringLiteral("audio_deleted"), PresentationState::audioDeleted},
        Case{QStringLiteral("empty"), PresentationState::empty},
        Case{QStringLiteral("Recording"), std::nullopt},
        Case{QStringLiteral("ready "), std::nullopt},
        Case{QString(), std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        const auto p = SessionPresentation::fromJson(QJsonObject{{QStringLiteral("state"), c.text}});
        EXPECT_EQ(p.state, c.state);
        // The raw text is kept even when it matches no state, so an unknown word is not lost on
        // reading.
        EXPECT_EQ(p.rawState, c.text);
        if (c.state) {
            EXPECT_EQ(PresentationStates::rawValue(*c.state), c.text);
        }
    }
    EXPECT_EQ(SessionPresentation::fromJson(QJsonObject()), SessionPresentation::unknown());
    // The enum value and the raw text disagree here on purpose. Writing uses the enum's own text,
    // "note_failed", and "something else" does not reach the output.
    SessionPresentation known{PresentationState::noteFailed, QStringLiteral("something else"), false, 0, 2};
    EXPECT_EQ(known.toJson().value(QStringLiteral("state")).toString(), QStringLiteral("note_failed"));
}

TEST(SessionScope, CacheKeyAndQueryValue)
{
    struct Case {
        SessionScope scope;
        QString key;
    };
    // The key has four parts in a fixed order: surface, folder, needs and trash. An absent surface
    // is written as "any" and a flag that is off as "-", so each part keeps its place. No surface,
    // folder f-42 and only the first flag set give "any:f-42:needs:-".
    const std::array cases{
        Case{{SessionSurface::inbox, FolderScope::all(), false, false}, QStringLiteral("inbox:all:-:-")},
        Case{{std::nullopt, FolderScope::unfiled(), false, true}, QStringLiteral("any:unfiled:-:trash")},
        Case{{std::nullopt, FolderScope::folder(QStringLiteral("f-42")), true, false}, QStringLiteral("any:f-42:needs:-")},
        Case{{SessionSurface::library, FolderScope::folder(QStringLiteral("mappe")), true, true},
             QStringLiteral("library:mappe:needs:trash")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key.toStdString());
        EXPECT_EQ(c.scope.cacheKey(), c.key);
    }
    EXPECT_EQ(FolderScope::folder(QStringLiteral("x")).queryValue(), QStringLiteral("x"));
    EXPECT_EQ(FolderScope::all(), FolderScope::all());
    EXPECT_NE(FolderScope::folder(QStringLiteral("a")), FolderScope::folder(QStringLiteral("b")));
    const SessionScope a{std::nullopt, FolderScope::folder(QStringLiteral("a")), false, false};
    SessionScope b = a;
    EXPECT_EQ(a, b);
    // Equal scopes must have equal hashes, or a hash lookup could miss an existing entry. The
    // reverse is not tested further down, because different scopes may share a hash.
    EXPECT_EQ(qHash(a), qHash(b));
    b.surface = SessionSurface::inbox;
    EXPECT_NE(a, b);
}

TEST(GenerationBlock, ByPrimaryInputElseBySessionStatus)
{
    // These sentences are named because several rows share them: a session's own status leads to
    // the same texts as the status of its primary input.
    const QString recordingRuns = QStringLiteral("Opptaket pågår fortsatt. Notatet kan lages når det er ferdig.");
    const QString documentReads = QStringLiteral("Dokumentet leses fortsatt. Notatet kan lages når det er ferdig.");
    const QString transcribes = QStringLiteral("Kilden transkriberes fortsatt. Notatet kan lages når transkripsjonen er ferdig.");
    const QString failed = QStringLiteral("Kilden feilet, så det er ingenting å lage notat fra.");
    const QString notReady = QStringLiteral("Kilden er ikke klar ennå.");
    struct Case {
        const char* row;
        std::optional<GenerationBlock> block;
    };
    // The primary input decides whenever there is one: a failed session with a transcribed input
    // is not blocked. Only without it does the session status count. For active and processing
    // inputs the source kind picks the sentence, and a missing kind or "url" gets the one about
    // transcription. Purged and unrecoverable inputs do not block. Unknown or missing statuses
    // wait instead of ending, so a new word from the server does not read as a final failure.
    const std::array cases{
        Case{R"({"id":"s","primary_input":{"id":"i","status":"active","source_kind":"recording"}})",
             GenerationBlock::waiting(recordingRuns)},
        Case{R"({"id":"s","primary_input":{"id":"i","status":"active","source_kind":"document"}})",
             GenerationBlock::waiting(documentReads)},
        Case{R"({"id":"s","primary_input":{"id":"i","status":"active"}})", GenerationBlock::waiting(transcribes)},
        Case{R"({"id":"s","primary_input":{"id":"i","status":"paused","source_kind":"recording"}})",
             GenerationBlock::waiting(QStringLiteral("Opptaket er pauset. Fullfør det før du lager notat."))},
        Case{R"({"id":"s","primary_input":{"id":"i","status":"processing","source_kind":"document"}})",
             GenerationBlock::waiting(documentReads)},
        Case{R"({"id":"s","primary_input":{"id":"i","status":"processing","source_kind":"url"}})",
             GenerationBlock::waiting(transcribes)},
        Case{R"({"id":"s","status":"failed","primary_input":{"id":"i","status":"transcribed"}})", std::nullopt},
        Case{R"({"id":"s","primary_input":{"id":"i","status":"purged"}})", std::nullopt},
        Case{R"({"id":"s","primary_input":{"id":"i","status":"unrecoverable"}})", std::nullopt},
        Case{R"({"id":"s","primary_input":{"id":"i","status":"failed"}})", GenerationBlock::terminal(failed)},
        Case{R"({"id":"s","primary_input":{"id":"i","status":"cancelled"}})",
             GenerationBlock::terminal(QStringLiteral("Opptaket ble avbrutt, så det er ingenting å lage notat fra."))},
        Case{R"({"id":"s","primary_input":{"id":"i","status":"mystery"}})", GenerationBlock::waiting(notReady)},
        Case{R"({"id":"s","status":"recording"})", GenerationBlock::waiting(recordingRuns)},
        Case{R"({"id":"s","status":"processing"})", GenerationBlock::waiting(transcribes)},
        Case{R"({"id":"s","status":"failed"})", GenerationBlock::terminal(failed)},
        Case{R"({"id":"s","status":"transcribed"})", std::nullopt},
        Case{R"({"id":"s","status":"empty"})", GenerationBlock::terminal(QStringLiteral("Det er ingen kilde å lage notat fra."))},
        Case{R"({"id":"s","status":"done"})", GenerationBlock::waiting(notReady)},
        Case{R"({"id":"s"})", GenerationBlock::waiting(notReady)},
    };
    for (const Case& c : cases) {
        // The JSON itself names the case, since the rows have no separate name.
        SCOPED_TRACE(c.row);
        const auto row = SessionListItem::fromJson(WireJson::parse(c.row));
        EXPECT_EQ(GenerationBlock::forSession(row), c.block);
        // Must be the exact opposite of having a block. If the two drifted apart, a row could
        // offer generation and give a reason against it at once.
        EXPECT_EQ(row.canGenerate(), !c.block.has_value());
    }
}
