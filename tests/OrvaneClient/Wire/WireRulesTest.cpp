/*
 * Pins down rules applied to values that have already been read: finding, labelling and quoting a
 * citation's source, trimming and encoding dictionary drafts, choosing the form fields that go
 * with a recording, spotting the socket event that announces a finished note, and ordering and
 * capitalising text. The tests share no state and can run in any order. Each one lists its inputs
 * and expected results in a table of local case structs and loops over it, with a SCOPED_TRACE so
 * that a failure points at its row. An expected std::nullopt means the rule must give no answer,
 * which the tables keep apart from an empty text.
 */
#include "OrvaneClient/Wire/CitationResolution.h"
#include "OrvaneClient/Wire/ComposedRecordingFields.h"
#include "OrvaneClient/Wire/DictionaryDraft.h"
#include "OrvaneClient/Wire/DictionaryPack.h"
#include "OrvaneClient/Wire/LocalDeliveryTrigger.h"
#include "OrvaneClient/Wire/WireJson.h"
#include "OrvaneClient/Wire/WireText.h"

#include "WireFixture.h"

#include <gtest/gtest.h>

#include <array>

using namespace orvane;

namespace {

using Kind = NoteCitations::Ref::Kind;

// Builds citation metadata with just the fields that matching looks at; tests set speaker, times,
// page or filename afterwards where they need them. The default source type "transcript" is what
// makes the labels in the quote test begin with "Transkripsjon".
NoteCitationMeta entry(const char* refType, qint64 value, std::optional<QString> src = std::nullopt,
                       const char* sourceType = "transcript")
{
    NoteCitationMeta m;
    m.refType = QString::fromUtf8(refType);
    m.refValue = value;
    m.src = std::move(src);
    m.sourceType = QString::fromUtf8(sourceType);
    return m;
}

} // namespace

TEST(CitationResolution, MatchesByKindValueAndSource)
{
    // These three entries agree in kind and value, so only src can separate them. The speaker is a
    // marker that shows which of them came back.
    NoteCitationMeta withoutSrc = entry("seg", 3);
    withoutSrc.speaker = QStringLiteral("first");
    NoteCitationMeta withSrc = entry("seg", 3, QStringLiteral("transcript"));
    withSrc.speaker = QStringLiteral("second");
    NoteCitationMeta otherSrc = entry("seg", 3, QStringLiteral("Transcript"));
    otherSrc.speaker = QStringLiteral("third");
    // The entry with "Transcript" stands ahead of the one with "transcript", so a comparison that
    // ignored case would return "third" where "second" is expected.
    const QList<NoteCitationMeta> metadata{withoutSrc, otherSrc, withSrc, entry("chunk_id", 4), entry("chunk", 5), entry("", 7)};

    struct Case {
        const char* name;
        NoteCitations::Ref ref;
        // std::nullopt means no entry may match. An empty text means an entry must match but its
        // speaker is not compared, as with chunk 4, whose entry has no speaker set.
        std::optional<QString> speaker;
    };
    // The kind names differ between the two sides: a chunk reference with value 4 finds the entry
    // whose ref type is "chunk_id", while value 5 finds nothing because that entry says "chunk".
    // Kind and value must both fit, so page 3 does not fall back to the seg entries with value 3.
    const std::array cases{
        Case{"no source: the first candidate", {Kind::seg, 3, std::nullopt}, QStringLiteral("first")},
        Case{"source: the first with that very source", {Kind::seg, 3, QStringLiteral("transcript")}, QStringLiteral("second")},
        Case{"source compared with case", {Kind::seg, 3, QStringLiteral("TRANSCRIPT")}, std::nullopt},
        Case{"chunk matches chunk_id", {Kind::chunk, 4, std::nullopt}, QString()},
        Case{"chunk does not match chunk", {Kind::chunk, 5, std::nullopt}, std::nullopt},
        Case{"page of a seg value", {Kind::page, 3, std::nullopt}, std::nullopt},
        Case{"an entry without ref type matches nothing", {Kind::seg, 7, std::nullopt}, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto found = CitationResolution::meta(c.ref, metadata);
        EXPECT_EQ(found.has_value(), c.speaker.has_value());
        // isResolvable has to agree with meta on all rows, since both answer from the same
        // reference and metadata.
        EXPECT_EQ(CitationResolution::isResolvable(c.ref, metadata), c.speaker.has_value());
        if (found && c.speaker && !c.speaker->isEmpty()) {
            EXPECT_EQ(found->speaker, c.speaker);
        }
    }
    // With no metadata there is no entry to quote from, so the result is empty and not a quote
    // with blank fields.
    EXPECT_FALSE(CitationResolution::quote({Kind::seg, 3, std::nullopt}, {}, std::nullopt));
    EXPECT_FALSE(CitationResolution::isResolvable({Kind::seg, 3, std::nullopt}, {}));
}

TEST(CitationResolution, SourceLabels)
{
    struct Case {
        const char* sourceType;
        std::optional<qint64> start;
        std::optional<qint64> end;
        std::optional<qint64> page;
        std::optional<QString> filename;
        QString label;
    };
    // Times are cut to whole seconds and minutes run on past the hour: 3725000 ms is 3725 s, or 62
    // min 5 s, and 3725999 ms gives the same 62:05. An end without a start is ignored, and a PDF
    // filename shows only together with a page number. The type is compared with case, so "PDF"
    // with page 3 does not take the page form; like "docx", it is shown as it stands.
    const std::array cases{
        Case{"transcript", 65000, 90000, {}, {}, QStringLiteral("Transkripsjon 01:05 \u2013 01:30")},
        Case{"transcript", 65000, {}, {}, {}, QStringLiteral("Transkripsjon 01:05")},
        Case{"transcript", {}, 90000, {}, {}, QStringLiteral("Transkripsjon")},
        Case{"transcript", 3725000, 3725999, {}, {}, QStringLiteral("Transkripsjon 62:05 \u2013 62:05")},
        Case{"pdf", {}, {}, 3, QStringLiteral("rapport.pdf"), QStringLiteral("s. 3 i rapport.pdf")},
        Case{"pdf", {}, {}, 3, {}, QStringLiteral("PDF s. 3")},
        Case{"pdf", {}, {}, {}, QStringLiteral("rapport.pdf"), QStringLiteral("PDF")},
        Case{"PDF", {}, {}, 3, {}, QStringLiteral("PDF")},
        Case{"docx", {}, {}, {}, {}, QStringLiteral("docx")},
        Case{"", {}, {}, {}, {}, QString()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label.toStdString());
        // The reference kind and value stay fixed because the label is expected to depend on the
        // source type, times, page and filename alone.
        NoteCitationMeta m = entry("seg", 1, std::nullopt, c.sourceType);
        m.timestampStartMs = c.start;
        m.timestampEndMs = c.end;
        m.pageNumber = c.page;
        m.filename = c.filename;
        EXPECT_EQ(CitationResolution::sourceLabel(m), c.label);
    }
}

TEST(CitationResolution, QuotesTheOverlappingSegment)
{
    // The text is derived from the id, and the speaker may be absent so that the fallback to the
    // citation's own speaker can be tested.
    const auto segment = [](const char* id, qint64 start, qint64 end, std::optional<QString> speaker) {
        return TranscriptSegment{QString::fromUtf8(id), QStringLiteral("text of ") + QString::fromUtf8(id), start, end,
                                 std::move(speaker)};
    };
    struct Case {
        const char* name;
        std::optional<qint64> start;
        std::optional<qint64> end;
        std::optional<QList<TranscriptSegment>> segments;
        // Absent when no segment should be quoted; the loop then expects the quote text to be
        // absent too.
        std::optional<QString> segmentID;
        std::optional<QString> speaker;
    };
    // The two segments meet at 10000, where "before" ends and "at" begins. That shared point shows
    // that a segment's start belongs to it and its end does not.
    const QList<TranscriptSegment> around{segment("before", 8000, 10000, std::nullopt),
                                          segment("at", 10000, 12000, QStringLiteral("Ola"))};
    // A stretch whose end is not after its start counts as the point where it starts. Reading
    // 10000 to 5000 as the span between them would hit "before", which covers 8000 to 10000, yet
    // "at" is expected. The stretch 8500 to 9000 lies inside "before", which has no speaker, so
    // "Kari" comes from the entry. Without an end time no segment is looked up, even though 10000
    // lies in "at".
    const std::array cases{
        Case{"zero-length stretch finds the segment starting there", 10000, 10000, around, QStringLiteral("at"),
             QStringLiteral("Ola")},
        Case{"reversed stretch likewise", 10000, 5000, around, QStringLiteral("at"), QStringLiteral("Ola")},
        Case{"segment without speaker takes the entry's", 8500, 9000, around, QStringLiteral("before"), QStringLiteral("Kari")},
        Case{"no overlap: label and entry speaker only", 20000, 21000, around, std::nullopt, QStringLiteral("Kari")},
        Case{"no segments", 10000, 11000, std::nullopt, std::nullopt, QStringLiteral("Kari")},
        Case{"no end time", 10000, std::nullopt, around, std::nullopt, QStringLiteral("Kari")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        NoteCitationMeta m = entry("seg", 9);
        m.timestampStartMs = c.start;
        m.timestampEndMs = c.end;
        m.speaker = QStringLiteral("Kari");
        const auto quote = CitationResolution::quote({Kind::seg, 9, std::nullopt}, {m}, c.segments);
        // Stops the test here because the lines below dereference the quote. Even a citation with
        // no overlapping segment must give one, holding its label and speaker.
        ASSERT_TRUE(quote);
        EXPECT_EQ(quote->segmentID, c.segmentID);
        EXPECT_EQ(quote->quoteText.has_value(), c.segmentID.has_value());
        EXPECT_EQ(quote->speaker, c.speaker);
        // The start time is the entry's own, not the segment's: the stretch starting at 8500 keeps
        // 8500 although "before" starts at 8000.
        EXPECT_EQ(quote->timestampStartMs, c.start);
        // Only the start of the label is checked, since the times after it differ from row to row.
        EXPECT_TRUE(quote->sourceLabel.startsWith(QLatin1String("Transkripsjon")));
    }
}

TEST(DictionaryDraft, ValidityAndPayloads)
{
    // Create and update payloads differ in one key: entry_type is sent on creation and left out of
    // updates. Both are compared as encoded bytes, so key order and spacing count as well.
    struct Case {
        const char* name;
        DictionaryDraft draft;
        bool valid;
        const char* create;
        const char* update;
    };
    const auto term = DictionaryEntryType::term;
    const auto correction = DictionaryEntryType::correction;
    // Both texts are trimmed at the ends, including line breaks, tabs and the no-break space
    // U+00A0. A term needs only its original, and a replacement typed for it ("ignored") is
    // dropped from both payloads; a correction needs both texts. Invalid drafts still produce
    // payloads, with the empty text in them, so isValid must be asked separately before sending.
    const std::array cases{
        Case{"term of blanks and a line break",
             {term, QStringLiteral("  \n "), QString(), false},
             false,
             R"({"case_sensitive":false,"entry_type":"term","original":""})",
             R"({"case_sensitive":false,"original":""})"},
        Case{"term with blanks around a word",
             {term, QStringLiteral("  Orvane \t"), QStringLiteral("ignored"), true},
             true,
             R"({"case_sensitive":true,"entry_type":"term","original":"Orvane"})",
             R"({"case_sensitive":true,"original":"Orvane"})"},
        Case{"correction with a blank replacement",
             {correction, QStringLiteral("orvan"), QStringLiteral(" "), false},
             false,
             R"({"case_sensitive":false,"entry_type":"correction","original":"orvan","replacement":""})",
             R"({"case_sensitive":false,"original":"orvan","replacement":""})"},
        Case{"correction trimmed",
             {correction, QStringLiteral("orvan"), QStringLiteral(" Orvane\u00a0"), false},
             true,
             R"({"case_sensitive":false,"entry_type":"correction","original":"orvan","replacement":"Orvane"})",
             R"({"case_sensitive":false,"original":"orvan","replacement":"Orvane"})"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.draft.isValid(), c.valid);
        EXPECT_EQ(WireJson::encode(c.draft.createPayload().toJson()), QByteArray(c.create));
        EXPECT_EQ(WireJson::encode(c.draft.updatePayload().toJson()), QByteArray(c.update));
    }

    // The entry has no replacement, which the draft turns into an empty text. That is valid while
    // the draft is a term; switching the type to correction makes the same empty replacement an
    // error.
    DictionaryEntry entry;
    entry.id = QStringLiteral("d");
    entry.original = QStringLiteral("x");
    DictionaryDraft draft = DictionaryDraft::fromEntry(entry);
    EXPECT_EQ(draft.replacement, QString());
    EXPECT_TRUE(draft.isValid());
    draft.entryType = DictionaryEntryType::correction;
    EXPECT_FALSE(draft.isValid());

    // Unset members are left out of the JSON and not written as null, so this update carries the
    // enabled flag and nothing else.
    EXPECT_EQ(WireJson::encode(DictionaryEntryUpdate{std::nullopt, std::nullopt, std::nullopt, false}.toJson()),
              QByteArray(R"({"is_enabled":false})"));
    // A new entry is enabled by default, so enabling it changes nothing. The next check also shows
    // that settingEnabled returns a changed copy and leaves the entry as it was; otherwise the two
    // would be equal.
    EXPECT_EQ(entry.settingEnabled(true), entry);
    EXPECT_FALSE(entry.settingEnabled(false) == entry);
    DictionaryPack pack;
    pack.id = QStringLiteral("p");
    pack.entryCount = 40;
    // A pack starts out unsubscribed. Changing the subscription must carry the other values over,
    // which the entry count of 40 stands for.
    EXPECT_EQ(pack.settingSubscribed(false), pack);
    EXPECT_EQ(pack.settingSubscribed(true).entryCount, 40);
}

TEST(ComposedRecordingFields, KeepsNonEmptyValuesOfTheChosenFormFieldsInSchemaOrder)
{
    const auto field = [](const char* key, SchemaField::FieldType type) {
        return SchemaFieldEntry{QString::fromUtf8(key), SchemaField{type, QStringLiteral("L"), {}, {}, {}, {}}};
    };
    UserTemplate a;
    a.id = QStringLiteral("a");
    // The key "who" is in both templates under different field types, so composing both must list
    // it once. The file field is there to be left out.
    a.inputSchema =
        QList<SchemaFieldEntry>{field("who", SchemaField::FieldType::string), field("when", SchemaField::FieldType::date),
                                field("file", SchemaField::FieldType::file), field("tags", SchemaField::FieldType::array)};
    UserTemplate b;
    b.id = QStringLiteral("b");
    b.inputSchema =
        QList<SchemaFieldEntry>{field("who", SchemaField::FieldType::text), field("lines", SchemaField::FieldType::text),
                                field("empty", SchemaField::FieldType::array)};
    // Blanks alone count as empty, here a space, a tab and the em space U+2003 in "when", but the
    // line break in "lines" counts as content. An array is empty only when it has no elements, so
    // "tags" with one empty text is kept. "file" is dropped because of its type although it has a
    // value, and "elsewhere" because neither schema has that key.
    const QMap<QString, FieldValue> entered{
        {QStringLiteral("who"), FieldValue::string(QStringLiteral(" Kari "))},
        {QStringLiteral("when"), FieldValue::string(QStringLiteral(" \t\u2003"))},
        {QStringLiteral("file"), FieldValue::string(QStringLiteral("doc.pdf"))},
        {QStringLiteral("tags"), FieldValue::stringArray({QString()})},
        {QStringLiteral("lines"), FieldValue::string(QStringLiteral("\n"))},
        {QStringLiteral("empty"), FieldValue::stringArray({})},
        {QStringLiteral("elsewhere"), FieldValue::string(QStringLiteral("x"))},
    };
    struct Case {
        const char* name;
        QList<UserTemplate> templates;
        QStringList keys;
    };
    // Keys follow the order of the templates and then of each schema, with a repeated key kept at
    // its first place. For b then a, b gives "who" and "lines", and a adds only "tags".
    const std::array cases{
        Case{"no templates", {}, {}},
        Case{"first template", {a}, {QStringLiteral("who"), QStringLiteral("tags")}},
        Case{"both templates", {a, b}, {QStringLiteral("who"), QStringLiteral("tags"), QStringLiteral("lines")}},
        Case{"the other one first", {b, a}, {QStringLiteral("who"), QStringLiteral("lines"), QStringLiteral("tags")}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QStringList keys;
        for (const auto& [key, value] : ComposedRecordingFields::compose(entered, c.templates)) {
            keys.append(key);
            // Values pass through unchanged: " Kari " keeps its outer blanks, as trimming only
            // decides whether a text is empty.
            EXPECT_EQ(value, entered.value(key));
        }
        // Comparing the lists checks the order along with the selection.
        EXPECT_EQ(keys, c.keys);
    }
}

TEST(LocalDeliveryTrigger, OnlyACompletedNoteGenerationWithBothIds)
{
    using Update = OrvaneSocketEvent::JobUpdate;
    // Varies the four members that the trigger depends on; the step and "e" texts are the same in
    // all rows and must not affect the result.
    const auto update = [](std::optional<JobStatus> status, std::optional<QString> jobType, std::optional<QString> noteID,
                           std::optional<QString> sessionID) {
        return OrvaneSocketEvent{Update{std::move(noteID), QStringLiteral("step"), status, std::move(jobType),
                                        QStringLiteral("e"), std::move(sessionID)}};
    };
    const QString generate = QStringLiteral("generate_note");
    const QString n = QStringLiteral("n1");
    const QString s = QStringLiteral("s1");
    using Pair = std::optional<std::pair<QString, QString>>;
    struct Case {
        const char* name;
        OrvaneSocketEvent event;
        Pair result;
    };
    // Status and job type follow different rules. "COMPLETED" counts because reading a status
    // lower-cases it, while the job type must equal "generate_note" exactly, without capitals or
    // blanks. An empty id is treated like an absent one, and either id missing blocks the result.
    // An input update or status event that says completed for "n1" does not count either, since
    // only a job update can announce a note.
    const std::array cases{
        Case{"completed generation", update(JobStatus::completed, generate, n, s), Pair(std::make_pair(n, s))},
        Case{"completed in capitals on the wire", update(JobStatus::fromRawValue(QStringLiteral("COMPLETED")), generate, n, s),
             Pair(std::make_pair(n, s))},
        Case{"running", update(JobStatus::running, generate, n, s), std::nullopt},
        Case{"queued", update(JobStatus::queued, generate, n, s), std::nullopt},
        Case{"failed", update(JobStatus::failed, generate, n, s), std::nullopt},
        Case{"cancelled", update(JobStatus::cancelled, generate, n, s), std::nullopt},
        Case{"unrecognised status", update(JobStatus::fromRawValue(QStringLiteral("done")), generate, n, s), std::nullopt},
        Case{"missing status", update(std::nullopt, generate, n, s), std::nullopt},
        Case{"job type in capitals", update(JobStatus::completed, QStringLiteral("Generate_Note"), n, s), std::nullopt},
        Case{"job type with a blank", update(JobStatus::completed, QStringLiteral(" generate_note"), n, s), std::nullopt},
        Case{"no job type", update(JobStatus::completed, std::nullopt, n, s), std::nullopt},
        Case{"empty note id", update(JobStatus::completed, generate, QString(), s), std::nullopt},
        Case{"absent note id", update(JobStatus::completed, generate, std::nullopt, s), std::nullopt},
        Case{"empty session id", update(JobStatus::completed, generate, n, QString()), std::nullopt},
        Case{"absent session id", update(JobStatus::completed, generate, n, std::nullopt), std::nullopt},
        Case{"input update", OrvaneSocketEvent{OrvaneSocketEvent::InputUpdated{n, InputStatus::completed}}, std::nullopt},
        Case{"status event", OrvaneSocketEvent{OrvaneSocketEvent::Status{InputStatus::completed, n}}, std::nullopt},
        Case{"connection", OrvaneSocketEvent{OrvaneSocketEvent::Connected{}}, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The note id comes first in the pair and the session id second. Both are texts, so the
        // compiler would not notice a swap.
        EXPECT_EQ(LocalDeliveryTrigger::completedNote(c.event), c.result);
    }
}

TEST(WireText, PlainOrderIsByCodePointAndWordsAreCapitalisedByUnicodeBoundaries)
{
    struct OrderCase {
        QString a;
        QString b;
        bool less;
    };
    // No locale rules or case folding apply: "B" (U+0042) comes before "a" (U+0061), and "z"
    // (U+007A) before "æ" (U+00E6). A text that is the start of another comes first, and a text is
    // not less than itself, which sorting relies on.
    const std::array order{
        OrderCase{QStringLiteral("B"), QStringLiteral("a"), true},
        OrderCase{QStringLiteral("z"), QStringLiteral("\u00E6"), true},
        OrderCase{QStringLiteral("ab"), QStringLiteral("abc"), true},
        OrderCase{QStringLiteral("abc"), QStringLiteral("abc"), false},
        // U+FF21 is below U+1F600 though its UTF-16 unit is above the surrogate.
        OrderCase{QStringLiteral("\uFF21"), QStringLiteral("\U0001F600"), true},
        OrderCase{QStringLiteral("\U0001F600"), QStringLiteral("\uFF21"), false},
        // Canonically equal texts are neither before nor after each other.
        OrderCase{QStringLiteral("A\u030A"), QStringLiteral("\u00C5"), false},
        OrderCase{QStringLiteral("\u00C5"), QStringLiteral("A\u030A"), false},
    };
    for (const OrderCase& c : order) {
        SCOPED_TRACE(c.a.toStdString() + " < " + c.b.toStdString());
        EXPECT_EQ(WireText::codePointLess(c.a, c.b), c.less);
    }

    struct TitleCase {
        QString text;
        QString title;
    };
    // The rest of a word is lower-cased, so "SALES" becomes "Sales". A hyphen starts a new word,
    // as in "E-Post", while "ø" within "oppfølging" does not, and a leading "ø" becomes "Ø".
    const std::array titles{
        TitleCase{QStringLiteral("sales"), QStringLiteral("Sales")},
        TitleCase{QStringLiteral("SALES TEAM"), QStringLiteral("Sales Team")},
        TitleCase{QStringLiteral("e-post oppf\u00F8lging"), QStringLiteral("E-Post Oppf\u00F8lging")},
        TitleCase{QStringLiteral("\u00F8vrig"), QStringLiteral("\u00D8vrig")},
        TitleCase{QString(), QString()},
    };
    for (const TitleCase& c : titles) {
        SCOPED_TRACE(c.text.toStdString());
        EXPECT_EQ(WireText::capitalisedWords(c.text), c.title);
    }
}
