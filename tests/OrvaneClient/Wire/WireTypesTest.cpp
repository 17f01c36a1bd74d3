/*
 * Checks how the client's types are read from JSON and written back, and what their small helpers
 * answer. Fixture round trips cover the types in bulk; the remaining tests take single rules with
 * literal JSON or values built in place. The rule behind many of them is how far reading is
 * tolerant: unknown status words are kept and odd form fields are dropped, while broken bytes, a
 * note without id or a wrongly typed count throw WireDecodingError. The tests share no state, only
 * the parsing helper below.
 */
#include "WireFixture.h"

#include "OrvaneClient/Wire/AudioDownloadURL.h"
#include "OrvaneClient/Wire/ComposedRecordingFields.h"
#include "OrvaneClient/Wire/CreateInputBody.h"
#include "OrvaneClient/Wire/CreateSessionBody.h"
#include "OrvaneClient/Wire/DictionaryDraft.h"
#include "OrvaneClient/Wire/DictionaryExportEntry.h"
#include "OrvaneClient/Wire/DictionaryImportResult.h"
#include "OrvaneClient/Wire/DictionaryPack.h"
#include "OrvaneClient/Wire/Folder.h"
#include "OrvaneClient/Wire/InputState.h"
#include "OrvaneClient/Wire/InputSummary.h"
#include "OrvaneClient/Wire/JobStatus.h"
#include "OrvaneClient/Wire/NoteContent.h"
#include "OrvaneClient/Wire/NoteSummary.h"
#include "OrvaneClient/Wire/OfflineSpanBody.h"
#include "OrvaneClient/Wire/Organisation.h"
#include "OrvaneClient/Wire/SessionDetail.h"
#include "OrvaneClient/Wire/SessionInput.h"
#include "OrvaneClient/Wire/SessionListItem.h"
#include "OrvaneClient/Wire/SessionSummary.h"
#include "OrvaneClient/Wire/TranscriptSegment.h"
#include "OrvaneClient/Wire/UpdateNoteTitleBody.h"
#include "OrvaneClient/Wire/UpdateSessionTitleBody.h"
#include "OrvaneClient/Wire/UserProfile.h"
#include "OrvaneClient/Wire/WireJson.h"

#include <gtest/gtest.h>

#include <array>

using namespace orvane;
using namespace orvane::test;

namespace {

// Parses a literal so that a test can call a type's fromJson directly. The text must not contain a
// NUL character, since QByteArray stops at the first one when built from a plain pointer.
QJsonValue json(const char* text)
{
    return WireJson::parse(QByteArray(text));
}

} // namespace

TEST(WireTypes, ReadAndWriteAsTheFixturesSay)
{
    // Each key repeats, as plain text, the type its codec is instantiated for. The compiler cannot
    // notice when the two disagree, so change them together when adding or renaming a type.
    const QHash<QString, FixtureCodec> codecs{
        {QStringLiteral("SessionListItem"), &readWriteRoundTrip<SessionListItem>},
        {QStringLiteral("NoteSummary"), &readWriteRoundTrip<NoteSummary>},
        {QStringLiteral("NoteContent"), &readWriteRoundTrip<NoteContent>},
        {QStringLiteral("NoteCitationMeta"), &readWriteRoundTrip<NoteCitationMeta>},
        {QStringLiteral("SessionInput"), &readWriteRoundTrip<SessionInput>},
        {QStringLiteral("TranscriptSegment"), &readWriteRoundTrip<TranscriptSegment>},
        {QStringLiteral("AudioDownloadURL"), &readWriteRoundTrip<AudioDownloadURL>},
        {QStringLiteral("CreateInputBody"), &readWriteRoundTrip<CreateInputBody>},
        {QStringLiteral("InputSummary"), &readWriteRoundTrip<InputSummary>},
        {QStringLiteral("InputState"), &readWriteRoundTrip<InputState>},
        {QStringLiteral("OfflineSpanBody"), &readWriteRoundTrip<OfflineSpanBody>},
        {QStringLiteral("UserProfile"), &readWriteRoundTrip<UserProfile>},
        {QStringLiteral("Organisation"), &readWriteRoundTrip<Organisation>},
        {QStringLiteral("SessionSummary"), &readWriteRoundTrip<SessionSummary>},
        {QStringLiteral("CreateSessionBody"), &readWriteRoundTrip<CreateSessionBody>},
        {QStringLiteral("UpdateSessionTitleBody"), &readWriteRoundTrip<UpdateSessionTitleBody>},
        {QStringLiteral("UpdateNoteTitleBody"), &readWriteRoundTrip<UpdateNoteTitleBody>},
        {QStringLiteral("DictionaryEntry"), &readWriteRoundTrip<DictionaryEntry>},
        {QStringLiteral("DictionaryExportEntry"), &readWriteRoundTrip<DictionaryExportEntry>},
        {QStringLiteral("PackCorrection"), &readWriteRoundTrip<PackCorrection>},
        {QStringLiteral("DictionaryPack"), &readWriteRoundTrip<DictionaryPack>},
        {QStringLiteral("DictionaryImportResult"), &readWriteRoundTrip<DictionaryImportResult>},
        {QStringLiteral("Folder"), &readWriteRoundTrip<Folder>},
    };
    runWireFixtures(QStringLiteral("tests/OrvaneClient/Wire/fixtures/wire_types.json"), codecs);
}

TEST(WireJson, AnswerThatIsNotUtf8OrNotJsonFailsWithAClearError)
{
    struct Case {
        const char* name;
        QByteArray body;
        const char* detailStart;
    };
    // The byte F8 cannot begin a UTF-8 sequence, C0 AF is a two-byte spelling of "/" that the
    // encoding forbids, and E2 82 lacks its third byte. That last body also lacks its closing
    // quote and brace, so the expected text stops before naming UTF-8 or JSON. A body of nothing
    // but white space is reported as empty. In "\xf8rn" the escape ends before the r only because
    // r is not a hex digit; a letter from a to f there would be read as part of it.
    const std::array cases{
        Case{"Latin-1 byte inside a string", QByteArray("{\"id\":\"Bj\xf8rn\"}"), "The given data was not valid UTF-8"},
        Case{"overlong encoding", QByteArray("{\"id\":\"\xc0\xaf\"}"), "The given data was not valid UTF-8"},
        Case{"truncated sequence at the end", QByteArray("{\"id\":\"\xe2\x82"), "The given data was not valid"},
        Case{"HTML error page", QByteArray("<html><body>502</body></html>"), "The given data was not valid JSON"},
        Case{"truncated object", QByteArray("{\"id\":"), "The given data was not valid JSON"},
        Case{"empty body", QByteArray(), "The given data was empty"},
        Case{"blank body", QByteArray(" \r\n"), "The given data was empty"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A plain try block, because both the kind and the detail of the error are examined.
        // ADD_FAILURE reports a body that decodes without an error.
        try {
            WireJson::decode<SessionListItem>(c.body);
            ADD_FAILURE() << "decoded";
        } catch (const WireDecodingError& e) {
            // Bad encoding, bad JSON and an empty body share one kind, so only the detail text
            // tells them apart.
            EXPECT_EQ(e.kind(), WireDecodingError::Kind::dataCorrupted);
            EXPECT_TRUE(e.detail().startsWith(QLatin1String(c.detailStart))) << e.description().toStdString();
        }
    }
}

TEST(WireJson, AnswerBytesKeep64BitIntegersExact)
{
    // 9007199254740993 is 2^53 + 1, which a double cannot hold; passing through one would give
    // 9007199254740992. The other number is -2^63, the lowest qint64, so a reader that parsed the
    // digits first and negated afterwards would overflow.
    const auto page = WireJson::decode<SessionListItem>(
        "{\"id\":\"s\",\"presentation\":{\"ready_notes\":9007199254740993,\"total_notes\":-9223372036854775808}}");
    EXPECT_EQ(page.presentation.readyNotes, Q_INT64_C(9007199254740993));
    EXPECT_EQ(page.presentation.totalNotes, std::numeric_limits<qint64>::min());
    // The members missing from the input come back as defaults, false for needs_you and an empty
    // state, while both integers keep all their digits.
    EXPECT_EQ(
        WireJson::encode(page.presentation.toJson()),
        QByteArray("{\"needs_you\":false,\"ready_notes\":9007199254740993,\"state\":\"\",\"total_notes\":-9223372036854775808}"));
}

TEST(StatusEnumerations, ReadTextsLowerCasedAndKeepUnknownWords)
{
    // rawValue is the text after lower-casing, and unknown says whether it falls outside the known
    // words.
    struct Case {
        std::optional<QString> text;
        QString rawValue;
        bool unknown;
    };
    // Case is ignored but blanks are not, so "done " stays unknown with its blank. Unknown words
    // are lower-cased too, which means the spelling received is not kept: "ArChIvEd" becomes
    // "archived". An absent text and an empty one both give unknown with an empty raw value.
    const std::array sessionCases{
        Case{QStringLiteral("done"), QStringLiteral("done"), false},
        Case{QStringLiteral("Done"), QStringLiteral("done"), false},
        Case{QStringLiteral("DONE"), QStringLiteral("done"), false},
        Case{QStringLiteral("done "), QStringLiteral("done "), true},
        Case{QStringLiteral("ArChIvEd"), QStringLiteral("archived"), true},
        Case{QStringLiteral("ÆRLIG"), QStringLiteral("ærlig"), true},
        // Full lower-casing: capital I with dot becomes i and a combining dot.
        Case{QStringLiteral("\u0130"), QStringLiteral("i\u0307"), true},
        Case{std::nullopt, QString(), true},
        Case{QString(), QString(), true},
    };
    for (const Case& c : sessionCases) {
        SCOPED_TRACE(c.text.value_or(QStringLiteral("<absent>")).toStdString());
        const SessionStatus status = SessionStatus::fromRawValue(c.text);
        EXPECT_EQ(status.rawValue(), c.rawValue);
        EXPECT_EQ(status.kind() == SessionStatus::unknown, c.unknown);
        // Writing gives the lower-cased text, so "DONE" goes back out as "done".
        EXPECT_EQ(status.toJson(), QJsonValue(c.rawValue));
    }

    // Here "unknown_legacy" is a known word with its own constant, separate from the catch-all for
    // unrecognised texts. The next check shows that equality looks at the kind as well as the
    // text, since both sides there carry the same word.
    EXPECT_EQ(InputFailureStage::fromRawValue(QStringLiteral("Unknown_Legacy")), InputFailureStage::unknownLegacy);
    EXPECT_FALSE(InputFailureStage::fromRawValue(QStringLiteral("unknown_legacy")) ==
                 InputFailureStage::unknownWith(QStringLiteral("unknown_legacy")));
    EXPECT_EQ(InputStatus(InputStatus::unrecoverable).toJson(), QJsonValue(QStringLiteral("unrecoverable")));
    EXPECT_EQ(JobStatus::fromRawValue(QStringLiteral("COMPLETED")), JobStatus::completed);
    EXPECT_EQ(NoteStatus::fromRawValue(QStringLiteral("queued")), NoteStatus::queued);
}

TEST(StatusEnumerations, NonTextJsonReadsAsUnknownWithTheEmptyText)
{
    // A status of the wrong JSON type must not throw, as that would fail the whole object around
    // it. The array holding "done" is not unwrapped, and Undefined is what QJsonObject returns for
    // a missing key.
    for (const QJsonValue& value : {QJsonValue(QJsonValue::Null), QJsonValue(3), QJsonValue(true), QJsonValue(QJsonObject()),
                                    QJsonValue(QJsonArray{QStringLiteral("done")}), QJsonValue(QJsonValue::Undefined)}) {
        SCOPED_TRACE(canonical(value).toStdString());
        EXPECT_EQ(SessionStatus::fromJson(value), SessionStatus::unknownWith(QString()));
        EXPECT_EQ(NoteStatus::fromJson(value), NoteStatus::unknownWith(QString()));
        EXPECT_EQ(InputStatus::fromJson(value), InputStatus::unknownWith(QString()));
        EXPECT_EQ(InputFailureStage::fromJson(value), InputFailureStage::unknownWith(QString()));
    }
}

TEST(StatusEnumerations, EqualityAndPredicates)
{
    EXPECT_EQ(NoteStatus::unknownWith(QStringLiteral("x")), NoteStatus::unknownWith(QStringLiteral("x")));
    EXPECT_FALSE(NoteStatus::unknownWith(QStringLiteral("x")) == NoteStatus::unknownWith(QStringLiteral("y")));
    // unknownWith does not look its text up among the known words, so a text from outside has to
    // go through fromRawValue to become queued.
    EXPECT_FALSE(NoteStatus::unknownWith(QStringLiteral("queued")) == NoteStatus(NoteStatus::queued));
    // Canonically equivalent unknown words are equal: precomposed and decomposed å.
    EXPECT_EQ(NoteStatus::fromRawValue(QStringLiteral("p\u00e5")), NoteStatus::fromRawValue(QStringLiteral("pa\u030a")));

    struct InputCase {
        InputStatus status;
        bool isTranscribed;
        bool hasTranscript;
        bool isSettled;
    };
    // Purged and unrecoverable inputs report a transcript without counting as transcribed, so the
    // two predicates cannot stand in for each other. Active, paused and processing are the only
    // unsettled rows; an unknown status counts as settled, so a new word from the server does not
    // look like work still going on.
    const std::array inputCases{
        InputCase{InputStatus::active, false, false, false},
        InputCase{InputStatus::paused, false, false, false},
        InputCase{InputStatus::processing, false, false, false},
        InputCase{InputStatus::transcribed, true, true, true},
        InputCase{InputStatus::completed, true, true, true},
        InputCase{InputStatus::failed, false, false, true},
        InputCase{InputStatus::cancelled, false, false, true},
        InputCase{InputStatus::purged, false, true, true},
        InputCase{InputStatus::unrecoverable, false, true, true},
        InputCase{InputStatus::unknownWith(QString()), false, false, true},
    };
    for (const InputCase& c : inputCases) {
        SCOPED_TRACE(c.status.rawValue().toStdString());
        EXPECT_EQ(c.status.isTranscribed(), c.isTranscribed);
        EXPECT_EQ(c.status.hasTranscript(), c.hasTranscript);
        EXPECT_EQ(c.status.isSettled(), c.isSettled);
    }
    // Session statuses follow the same rule as inputs: unknown is settled, processing is not.
    EXPECT_TRUE(SessionStatus::unknownWith(QString()).isSettled());
    EXPECT_FALSE(SessionStatus(SessionStatus::processing).isSettled());
    // Words are matched whole, so "generating2" is not taken for generating.
    EXPECT_FALSE(NoteStatus::unknownWith(QStringLiteral("generating2")).isInProgress());
    EXPECT_TRUE(NoteStatus(NoteStatus::queued).isInProgress());
    EXPECT_TRUE(NoteStatus(NoteStatus::cancelled).isSettled());
}

TEST(SessionInput, SelectorsPickTheFirstMatchingInput)
{
    // The kind is optional because the selection of live inputs has to cope with inputs that carry
    // none.
    const auto input = [](const char* id, InputStatus status, std::optional<PrimaryInputKind> kind) {
        SessionInput i;
        i.id = QString::fromUtf8(id);
        i.status = status;
        i.sourceKind = kind;
        return i;
    };
    const auto recording = PrimaryInputKind(PrimaryInputKind::recording);
    const auto document = PrimaryInputKind(PrimaryInputKind::document);
    // A null pointer means that no input may be selected.
    struct Case {
        const char* name;
        QList<SessionInput> inputs;
        const char* firstTranscribed;
        const char* firstWithTranscript;
        const char* firstTranscriptOrLive;
    };
    // An input counts as live here when it is an active or paused recording. In the second row the
    // paused document is passed over and "rec" is taken because it stands before "tr"; the
    // selector goes by list order and does not prefer a transcript. A processing recording is not
    // live, and neither is an active input whose kind is absent or unknown, so "a" and "u" are
    // skipped and "x" is found. "pu" has a transcript but is not transcribed, so firstTranscribed
    // moves on to "c".
    const std::array cases{
        Case{"empty", {}, nullptr, nullptr, nullptr},
        Case{"paused upload, paused recording, transcribed",
             {input("doc", InputStatus::paused, document), input("rec", InputStatus::paused, recording),
              input("tr", InputStatus::transcribed, recording)},
             "tr",
             "tr",
             "rec"},
        Case{"one processing input", {input("p", InputStatus::processing, recording)}, nullptr, nullptr, nullptr},
        Case{"purged before completed",
             {input("pu", InputStatus::purged, recording), input("c", InputStatus::completed, std::nullopt)},
             "c",
             "pu",
             "pu"},
        Case{"active without kind, active of an unknown kind, then unrecoverable",
             {input("a", InputStatus::active, std::nullopt),
              input("u", InputStatus::active, PrimaryInputKind(PrimaryInputKind::unknown)),
              input("x", InputStatus::unrecoverable, std::nullopt)},
             nullptr,
             "x",
             "x"},
        Case{"transcribed before a live recording",
             {input("t", InputStatus::transcribed, std::nullopt), input("l", InputStatus::active, recording)},
             "t",
             "t",
             "t"},
    };
    const auto idOf = [](const std::optional<SessionInput>& i) { return i ? i->id.toStdString() : std::string("<none>"); };
    const auto expected = [](const char* id) { return id ? std::string(id) : std::string("<none>"); };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(idOf(SessionInput::firstTranscribed(c.inputs)), expected(c.firstTranscribed));
        EXPECT_EQ(idOf(SessionInput::firstWithTranscript(c.inputs)), expected(c.firstWithTranscript));
        // transcriptInput must pick the same input as firstWithTranscript and therefore shares its
        // expected column.
        EXPECT_EQ(idOf(SessionInput::transcriptInput(c.inputs)), expected(c.firstWithTranscript));
        EXPECT_EQ(idOf(SessionInput::firstTranscriptOrLive(c.inputs)), expected(c.firstTranscriptOrLive));
    }
    // 1500 ms must give 1.5 s, which whole-number division would cut to 1. The same input has no
    // source kind, and kind() reports that as unknown, sparing callers the optional.
    SessionInput half;
    half.totalDurationMs = 1500;
    EXPECT_DOUBLE_EQ(half.durationSeconds(), 1.5);
    EXPECT_EQ(half.kind(), PrimaryInputKind(PrimaryInputKind::unknown));
}

TEST(SessionNoteItem, DisplayTitleAndReadiness)
{
    struct Case {
        const char* json;
        QString displayTitle;
        bool isReady;
    };
    // The custom title wins whenever it is present, even when empty; then comes the template name
    // and last "Notat". The plain title is not used, so "Mine" does not appear. Queued, generating
    // and cancelled notes are not ready, while a missing status or an unknown one such as
    // "archived" counts as ready.
    const std::array cases{
        Case{R"({"id":"n","title":"Mine","template_name":"Referat","status":"queued"})", QStringLiteral("Referat"), false},
        Case{R"({"id":"n","title":"Mine"})", QStringLiteral("Notat"), true},
        Case{R"({"id":"n","custom_title":"","template_name":"Referat","status":"finalized"})", QString(), true},
        Case{R"({"id":"n","custom_title":"Egen","status":"draft"})", QStringLiteral("Egen"), true},
        Case{R"({"id":"n","status":"archived"})", QStringLiteral("Notat"), true},
        Case{R"({"id":"n","status":"generating"})", QStringLiteral("Notat"), false},
        Case{R"({"id":"n","status":"cancelled"})", QStringLiteral("Notat"), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.json);
        const auto item = SessionNoteItem::fromJson(json(c.json));
        EXPECT_EQ(item.displayTitle(), c.displayTitle);
        EXPECT_EQ(item.isReady(), c.isReady);
    }
}

TEST(SessionDetail, ReadsFieldsTolerantly)
{
    struct Case {
        const char* json;
        // std::nullopt means there was no usable object; an empty map means the object was there
        // but had no entries.
        std::optional<QMap<QString, FieldValue>> fields;
        qsizetype notes;
    };
    // Members of fields are judged one by one: the text "a" and the text array "b" stay, while the
    // number, the null and the array holding a number are dropped without an error. When fields is
    // not an object at all, the whole value is absent and the notes beside it are still read.
    const std::array cases{
        Case{
            R"({"fields":{"a":"x","b":["1","2"],"c":3,"d":null,"e":[1]},"notes":[{"id":"n"}]})",
            QMap<QString, FieldValue>{{QStringLiteral("a"), FieldValue::string(QStringLiteral("x"))},
                                      {QStringLiteral("b"), FieldValue::stringArray({QStringLiteral("1"), QStringLiteral("2")})}},
            1},
        Case{R"({"fields":["a"],"notes":[{"id":"n"},{"id":"m"}],"presentation":{"state":"ready"}})", std::nullopt, 2},
        Case{R"({"fields":"text"})", std::nullopt, 0},
        Case{R"({"fields":{}})", QMap<QString, FieldValue>(), 0},
        Case{R"({"fields":null})", std::nullopt, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.json);
        const auto detail = SessionDetail::fromJson(json(c.json));
        EXPECT_EQ(detail.fields, c.fields);
        EXPECT_EQ(detail.notes.size(), c.notes);
    }
    // The array under fields must not keep the presentation next to it from being read.
    EXPECT_EQ(SessionDetail::fromJson(json(R"({"fields":["x"],"presentation":{"state":"ready"}})")).presentation.state,
              PresentationState::ready);
    // The tolerance ends at fields. A note without an id and a count given as text both throw, so
    // a caller must be ready for WireDecodingError.
    EXPECT_THROW(SessionDetail::fromJson(json(R"({"notes":[{"status":"draft"}]})")), WireDecodingError);
    EXPECT_THROW(SessionDetail::fromJson(json(R"({"presentation":{"total_notes":"2"}})")), WireDecodingError);
}

TEST(OfflineSpanBody, WritesThreeFractionalDigitsInUtc)
{
    OfflineSpanBody body;
    // The offset is 3600 s, so 10:15:02 local time has to be written as 09:15:02 in UTC. No
    // milliseconds are set, yet the three digits must appear as .000.
    body.offlineStartedAt = QDateTime(QDate(2026, 3, 1), QTime(10, 15, 2), Qt::OffsetFromUTC, 3600);
    // This is already UTC and lies 123 ms after the start, in line with the duration set below.
    body.offlineEndedAt = QDateTime(QDate(2026, 3, 1), QTime(9, 15, 2, 123), Qt::UTC);
    body.offlineDurationMs = 123;
    body.outcome = QStringLiteral("replayed");
    body.trigger = QStringLiteral("socket_disconnect");
    const QJsonObject written = body.toJson();
    EXPECT_EQ(written.value(QStringLiteral("offline_started_at")).toString(), QStringLiteral("2026-03-01T09:15:02.000Z"));
    EXPECT_EQ(written.value(QStringLiteral("offline_ended_at")).toString(), QStringLiteral("2026-03-01T09:15:02.123Z"));
    // Optional counts that were not set are left out of the object and not written as null or 0.
    EXPECT_FALSE(written.contains(QStringLiteral("chunks_buffered")));
    EXPECT_FALSE(written.contains(QStringLiteral("chunks_replayed")));
    EXPECT_FALSE(written.contains(QStringLiteral("replay_duration_ms")));
    // QDateTime compares moments and not their notation, so the value read back in UTC equals the
    // original with its one-hour offset.
    EXPECT_EQ(OfflineSpanBody::fromJson(written).offlineStartedAt, body.offlineStartedAt);
}

TEST(Organisation, EqualityTakesEveryField)
{
    const Organisation a{QStringLiteral("o"), QStringLiteral("Acme"), std::nullopt, QStringLiteral("owner")};
    Organisation b = a;
    EXPECT_EQ(a, b);
    // Equal values must hash alike, or lookups in a QHash or QSet would miss them.
    EXPECT_EQ(qHash(a), qHash(b));
    b.role = QStringLiteral("member");
    EXPECT_NE(a, b);
    // An absent role is a value of its own and must differ from "owner" just as "member" does.
    b.role.reset();
    EXPECT_NE(a, b);
}
