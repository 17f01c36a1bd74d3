/*
 * Checks the parser that takes citation markup out of note markdown and returns the clean text
 * with spans pointing into it. The large table runs each text through parse, which may answer from
 * a cache, and through parseUncached, and wants the same result. Further tests cover the search
 * for the last sentence of a text, the cache when it overflows and when threads share it, and
 * NoteContent, which gives out the clean text of a note read from JSON.
 */
#include "OrvaneClient/Notes/NoteCitations.h"
#include "OrvaneClient/Wire/NoteContent.h"
#include "OrvaneClient/Wire/WireJson.h"

#include "../Wire/WireFixture.h"

#include <QThread>

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <vector>

using namespace orvane;
using Kind = NoteCitations::Ref::Kind;
using Ref = NoteCitations::Ref;

namespace {

// Offsets count UTF-16 units in the clean text, not in the markdown, and the end is exclusive.
struct ExpectedSpan {
    qsizetype start;
    qsizetype end;
    QString text;
    Ref ref;
};

} // namespace

namespace orvane {
// Has to stand in the namespace of the type, since GoogleTest finds it by argument-dependent
// lookup. It prints the number of spans but not their contents.
void PrintTo(const NoteCitations::Parsed& p, std::ostream* out)
{
    *out << '"' << p.cleanMarkdown.toStdString() << "\" with " << p.spans.size() << " spans";
}
} // namespace orvane

// A citation comes either as an element around its passage or as a lone CIT marker that cites the
// sentence before it. When an element's attributes give no usable reference, as in <CIT seg=4>
// without quotes, the tags still go and the passage stays, but no span is made.
TEST(NoteCitations, ParsesMarkupIntoCleanTextAndSpans)
{
    struct Case {
        const char* name;
        QString markdown;
        // Whitespace is left as written, so the space before a removed marker remains at the end.
        QString clean;
        // In text order. Empty also where a passage would begin inside a user-perceived character,
        // such as an accent that combines with the "e" before the tag.
        std::vector<ExpectedSpan> spans;
    };
    // For cases whose markup names this source; where the source is left out, the reference holds
    // nullopt.
    const QString transcript = QStringLiteral("transcript");
    // For the marker after two sentences, "Første setning." fills 0 to 15 and a space follows, so
    // "Andre setning." spans 16 to 30 and the space after it stays outside. With nested elements
    // of one form the inner one gives the span and the outer tags just go. A CIT inside a cite is
    // plain text instead and counts towards the span, 22 units in all. Of several attributes seg
    // comes before page and page before chunk; a seg too large for 64 bits is passed over, so page
    // 2 is used.
    const std::array cases{
        Case{"no markup",
             QStringLiteral("# Tittel\n\nTekst med <b>html</b> & mer."),
             QStringLiteral("# Tittel\n\nTekst med <b>html</b> & mer."),
             {}},
        Case{"empty text", QString(), QString(), {}},
        Case{"whole cite element between two sentences",
             QStringLiteral("Før. <cite data-src=\"transcript\" data-seg=\"12\">Sitert tekst</cite> Etter."),
             QStringLiteral("Før. Sitert tekst Etter."),
             {{5, 17, QStringLiteral("Sitert tekst"), {Kind::seg, 12, transcript}}}},
        Case{"cite value without quotes",
             QStringLiteral("<cite data-seg=12>a</cite>"),
             QStringLiteral("a"),
             {{0, 1, QStringLiteral("a"), {Kind::seg, 12, std::nullopt}}}},
        Case{"cite value with an apostrophe before and a double quote after",
             QStringLiteral("<cite data-seg='12\">a</cite>"),
             QStringLiteral("a"),
             {{0, 1, QStringLiteral("a"), {Kind::seg, 12, std::nullopt}}}},
        Case{"CIT value without quotes is not read",
             QStringLiteral("<CIT src=\"transcript\" seg=4>passasje</CIT>"),
             QStringLiteral("passasje"),
             {}},
        Case{"CIT element with apostrophes",
             QStringLiteral("<CIT src='pdf_2' page='3'>side</CIT>"),
             QStringLiteral("side"),
             {{0, 4, QStringLiteral("side"), {Kind::page, 3, QStringLiteral("pdf_2")}}}},
        Case{"seg wins over page",
             QStringLiteral("<cite data-page=\"2\" data-seg=\"9\">x</cite>"),
             QStringLiteral("x"),
             {{0, 1, QStringLiteral("x"), {Kind::seg, 9, std::nullopt}}}},
        Case{"page wins over chunk",
             QStringLiteral("<cite data-chunk-id=\"5\" data-page=\"2\">x</cite>"),
             QStringLiteral("x"),
             {{0, 1, QStringLiteral("x"), {Kind::page, 2, std::nullopt}}}},
        Case{"chunk alone",
             QStringLiteral("<cite data-chunk-id=\"5\">x</cite>"),
             QStringLiteral("x"),
             {{0, 1, QStringLiteral("x"), {Kind::chunk, 5, std::nullopt}}}},
        Case{"cite without attributes", QStringLiteral("a <cite>inner</cite> b"), QStringLiteral("a inner b"), {}},
        Case{"lone closing tags and a lone opening cite",
             QStringLiteral("a</cite>b</CIT>c<cite data-seg=\"1\">d"),
             QStringLiteral("abcd"),
             {}},
        Case{"CIT marker after two sentences",
             QStringLiteral("Første setning. Andre setning. <CIT src=\"transcript\" seg=\"4\">"),
             QStringLiteral("Første setning. Andre setning. "),
             {{16, 30, QStringLiteral("Andre setning."), {Kind::seg, 4, transcript}}}},
        Case{"CIT marker with chunk_id makes no span",
             QStringLiteral("Første. Andre. <CIT chunk_id=\"4\">"),
             QStringLiteral("Første. Andre. "),
             {}},
        Case{"CIT marker right after other markup",
             QStringLiteral("<cite data-seg=\"1\">x</cite><CIT seg=\"2\">"),
             QStringLiteral("x"),
             {{0, 1, QStringLiteral("x"), {Kind::seg, 1, std::nullopt}}}},
        Case{"CIT marker over a line without full stops",
             QStringLiteral("Overskrift\n\nEn linje uten punktum\n<CIT seg=\"8\">"),
             QStringLiteral("Overskrift\n\nEn linje uten punktum\n"),
             {{12, 33, QStringLiteral("En linje uten punktum"), {Kind::seg, 8, std::nullopt}}}},
        Case{"nested elements of one form",
             QStringLiteral("<cite data-seg=\"1\">ytre <cite data-seg=\"2\">indre</cite> slutt</cite>"),
             QStringLiteral("ytre indre slutt"),
             {{5, 10, QStringLiteral("indre"), {Kind::seg, 2, std::nullopt}}}},
        Case{"other form inside stays as written",
             QStringLiteral("<cite data-seg=\"1\">a <CIT seg=\"2\">b</CIT></cite>"),
             QStringLiteral("a <CIT seg=\"2\">b</CIT>"),
             {{0, 22, QStringLiteral("a <CIT seg=\"2\">b</CIT>"), {Kind::seg, 1, std::nullopt}}}},
        Case{
            "CIT without attributes keeps its opening tag", QStringLiteral("<CIT>tekst</CIT>"), QStringLiteral("<CIT>tekst"), {}},
        Case{"tags of other letter case or name are no tags",
             QStringLiteral("<Cite data-seg=\"1\">a</Cite><CITE seg=\"1\">b</CITE><cited data-seg=\"1\">c</cited>"),
             QStringLiteral("<Cite data-seg=\"1\">a</Cite><CITE seg=\"1\">b</CITE><cited data-seg=\"1\">c</cited>"),
             {}},
        Case{"empty passage",
             QStringLiteral("a<cite data-seg=\"3\"></cite>b"),
             QStringLiteral("ab"),
             {{1, 1, QString(), {Kind::seg, 3, std::nullopt}}}},
        Case{"passage starting with a combining accent",
             QStringLiteral("e<cite data-seg=\"1\">\u0301x</cite>"),
             QStringLiteral("e\u0301x"),
             {}},
        Case{"passage starting with a skin-tone modifier",
             QStringLiteral("\U0001F44D<cite data-seg=\"1\">\U0001F3FD ok</cite>"),
             QStringLiteral("\U0001F44D\U0001F3FD ok"),
             {}},
        Case{"non-ASCII text and a surrogate pair, counted in UTF-16",
             QStringLiteral("Ærlig talt – <cite data-src=\"møte_1\" data-seg=\"7\">blåbær \U0001FAD0</cite>!"),
             QStringLiteral("Ærlig talt – blåbær \U0001FAD0!"),
             {{13, 22, QStringLiteral("blåbær \U0001FAD0"), {Kind::seg, 7, QStringLiteral("møte_1")}}}},
        Case{"digits of another script do not convert",
             QStringLiteral("<cite data-seg=\"\u0663\">x</cite>"),
             QStringLiteral("x"),
             {}},
        Case{"a value starting with digits reads its digits",
             QStringLiteral("<cite data-seg=\"12a\" data-src=\"my-file\">x</cite>"),
             QStringLiteral("x"),
             {{0, 1, QStringLiteral("x"), {Kind::seg, 12, QStringLiteral("my")}}}},
        Case{"CIT value must end at the quote", QStringLiteral("<CIT seg=\"12a\">x</CIT>"), QStringLiteral("x"), {}},
        Case{"overflowing value falls through to the next attribute",
             QStringLiteral("<cite data-seg=\"99999999999999999999\" data-page=\"2\">x</cite>"),
             QStringLiteral("x"),
             {{0, 1, QStringLiteral("x"), {Kind::page, 2, std::nullopt}}}},
        Case{"opening tag over two lines",
             QStringLiteral("<cite\ndata-seg=\"5\"\n>x\ny</cite>"),
             QStringLiteral("x\ny"),
             {{0, 3, QStringLiteral("x\ny"), {Kind::seg, 5, std::nullopt}}}},
        Case{"two citations in order",
             QStringLiteral("<cite data-seg=\"1\">a</cite> og <CIT src=\"doc\" page=\"2\">b</CIT>"),
             QStringLiteral("a og b"),
             {{0, 1, QStringLiteral("a"), {Kind::seg, 1, std::nullopt}},
              {5, 6, QStringLiteral("b"), {Kind::page, 2, QStringLiteral("doc")}}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const NoteCitations::Parsed parsed = NoteCitations::parse(c.markdown);
        EXPECT_EQ(parsed.cleanMarkdown, c.clean);
        // Stops the case here on a mismatch, since the loop below would otherwise index past the
        // end of the parsed spans.
        ASSERT_EQ(parsed.spans.size(), static_cast<qsizetype>(c.spans.size()));
        for (std::size_t i = 0; i < c.spans.size(); ++i) {
            const auto& expected = c.spans[i];
            const auto& span = parsed.spans.at(static_cast<qsizetype>(i));
            EXPECT_EQ(span.start, expected.start);
            EXPECT_EQ(span.end, expected.end);
            EXPECT_EQ(span.text, expected.text);
            // Offsets and text must agree with each other, not just with the table. In the berry
            // case 22 - 13 = 9 units: seven for the word and its space, two for the surrogate
            // pair.
            EXPECT_EQ(span.text, parsed.cleanMarkdown.mid(span.start, span.end - span.start));
            EXPECT_EQ(span.ref, expected.ref);
        }
        EXPECT_EQ(NoteCitations::parseUncached(c.markdown), parsed);
    }
}

// The result is trimmed, and a full stop at the very end does not count as a break. A semicolon
// breaks the text where no full stop does: "a; b " gives "b", while "A. B; C" is cut after the
// full stop and gives "B; C".
TEST(NoteCitations, TrailingSentence)
{
    struct Case {
        QString text;
        QString sentence;
    };
    // 20 + 60 + 20 = 100 perceived characters, but 120 UTF-16 units, because each accented pair at
    // the end takes two. The last 80 characters are therefore 100 units long; counting units would
    // lose 20 of the "é".
    const QString hundred =
        QString(20, QLatin1Char('a')) + QStringLiteral("\u00e9").repeated(60) + QStringLiteral("e\u0301").repeated(20);
    const std::array cases{
        Case{QStringLiteral("One. Two.  \n"), QStringLiteral("Two.")},
        Case{QStringLiteral("A. B; C"), QStringLiteral("B; C")},
        Case{QStringLiteral("Line one.\nLine two"), QStringLiteral("Line two")},
        Case{QStringLiteral("a; b "), QStringLiteral("b")},
        Case{QStringLiteral("first\n\n second \n"), QStringLiteral("second")},
        Case{QStringLiteral("\n\n"), QString()},
        Case{QString(), QString()},
        // The last 80 characters, counted as user-perceived characters.
        Case{hundred, QStringLiteral("\u00e9").repeated(60) + QStringLiteral("e\u0301").repeated(20)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        EXPECT_EQ(NoteCitations::trailingSentence(c.text), c.sentence);
    }
}

TEST(NoteCitations, CachedResultsEqualFreshOnesAcrossThreads)
{
    const QString first = QStringLiteral("Start <cite data-seg=\"1\">a</cite>");
    const auto parsedFirst = NoteCitations::parse(first);
    EXPECT_EQ(NoteCitations::parse(first), parsedFirst);
    // Parses more distinct texts than the cache limit, so the first text may have been pushed out;
    // the check below must hold either way.
    for (int i = 0; i < NoteCitations::cacheLimit + 8; ++i)
        NoteCitations::parse(QStringLiteral("Note %1 <cite data-seg=\"%1\">x</cite>").arg(i));
    EXPECT_EQ(NoteCitations::parse(first), parsedFirst);

    std::atomic<int> mismatches{0};
    std::vector<QThread*> threads;
    for (int t = 0; t < 4; ++t) {
        threads.push_back(QThread::create([&mismatches, t] {
            for (int i = 0; i < 200; ++i) {
                // The 200 rounds go over 40 texts five times, which mixes first parses with
                // repeated ones. The thread number keeps the texts of the threads apart, so what
                // they share is the cache itself.
                const QString text = QStringLiteral("Tråd %1: <CIT seg=\"%2\">x</CIT>").arg(t).arg(i % 40);
                if (NoteCitations::parse(text) != NoteCitations::parseUncached(text))
                    ++mismatches;
            }
        }));
        threads.back()->start();
    }
    // The caller owns what QThread::create returns. Waiting comes first, because destroying a
    // running QThread is fatal and the workers still write to mismatches.
    for (QThread* thread : threads) {
        thread->wait();
        delete thread;
    }
    EXPECT_EQ(mismatches.load(), 0);
}

TEST(NoteContent, CleanMarkdownAndHasMarkdown)
{
    struct Case {
        const char* json;
        bool hasMarkdown;
        QString clean;
    };
    // A draft of nothing but whitespace counts as no markdown, yet cleanMarkdown returns it
    // unchanged; an absent draft gives an empty string.
    const std::array cases{
        Case{R"({"id":"n"})", false, QString()},
        Case{R"({"id":"n","draft_content":" \n\t\n "})", false, QStringLiteral(" \n\t\n ")},
        Case{R"({"id":"n","draft_content":"Hei <cite data-seg=\"2\">du</cite>."})", true, QStringLiteral("Hei du.")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.json);
        const auto note = NoteContent::fromJson(WireJson::parse(c.json));
        EXPECT_EQ(note.hasMarkdown(), c.hasMarkdown);
        EXPECT_EQ(note.cleanMarkdown(), c.clean);
    }
}
