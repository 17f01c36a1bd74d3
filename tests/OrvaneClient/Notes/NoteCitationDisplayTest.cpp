#include "OrvaneClient/Notes/NoteCitationDisplay.h"

#include <gtest/gtest.h>

#include <array>

using namespace orvane;
using namespace Qt::StringLiterals;

namespace {

NoteCitationMeta segMeta(qint64 value, std::optional<QString> src = u"transcript"_s)
{
    NoteCitationMeta meta;
    meta.refType = u"seg"_s;
    meta.refValue = value;
    meta.src = std::move(src);
    meta.sourceType = u"transcript"_s;
    return meta;
}

// The three-argument arg() fills the places in one pass, so a percent sign with a digit inside the
// text would not be replaced again.
QString cite(qint64 seg, const QString& text, const QString& src = u"transcript"_s)
{
    return u"<cite data-src=\"%1\" data-seg=\"%2\">%3</cite>"_s.arg(src, QString::number(seg), text);
}

// The end is exclusive. The src is the same for all spans made here, so seg alone decides whether
// two of them share a number.
NoteCitations::Span span(qsizetype start, qsizetype end, const QString& text, qint64 seg)
{
    return NoteCitations::Span{start, end, text, NoteCitations::Ref{NoteCitations::Ref::Kind::seg, seg, u"t"_s}};
}

} // namespace

TEST(NoteCitationDisplay, NumbersDistinctReferencesAndLinksResolvedOnes)
{
    const QList<NoteCitationMeta> metadata{segMeta(1), segMeta(2)};
    struct Case {
        const char* what;
        QString markdown;
        QList<NoteCitationMeta> metadata;
        QString expected;
    };
    const std::array cases{
        Case{"no citations", u"# Tittel\n\nTekst."_s, metadata, u"# Tittel\n\nTekst."_s},
        Case{"resolved passage is the link label", u"Før "_s + cite(1, u"sitat"_s) + u" etter."_s, metadata,
             u"Før [sitat**¹**](kilde://0) etter."_s},
        Case{"same reference keeps its number", cite(1, u"a"_s) + u" "_s + cite(1, u"b"_s), metadata,
             u"[a**¹**](kilde://0) [b**¹**](kilde://1)"_s},
        Case{"another src is another number", cite(1, u"a"_s) + u" "_s + cite(1, u"b"_s, u"pdf_1"_s), metadata,
             u"[a**¹**](kilde://0) b**²**"_s},
        Case{"bracket keeps the passage outside the link", cite(2, u"a [b]"_s), metadata, u"a [b][**¹**](kilde://0)"_s},
        Case{"no metadata gives numbers without links", cite(1, u"a"_s), {}, u"a**¹**"_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(NoteCitationDisplay::rendering(c.markdown, c.metadata).displayMarkdown, c.expected);
    }
}

TEST(NoteCitationDisplay, SortsByStartSkipsOverlapsAndLinksByListIndex)
{
    const QString clean = u"abcdefgh"_s;
    // Listed out of text order; the third begins inside the second.
    const QList<NoteCitations::Span> spans{span(6, 8, u"gh"_s, 7), span(0, 3, u"abc"_s, 5), span(2, 4, u"cd"_s, 9),
                                           span(4, 4, u""_s, 5)};
    // By start the order is abc, cd, the empty span, gh. "cd" begins at 2, before abc ends at 3,
    // so it is skipped and uses up no number. The empty span cites 5 like abc and repeats ¹; gh
    // gets ² but links to 0, its place in the unsorted list.
    EXPECT_EQ(NoteCitationDisplay::displayMarkdown(clean, spans, [](const NoteCitations::Span&) { return true; }),
              u"[abc**¹**](kilde://1)d[**¹**](kilde://3)ef[gh**²**](kilde://0)"_s);
}

TEST(NoteCitationDisplay, MapsKildeLinksBackToSpans)
{
    const QList<NoteCitations::Span> spans{span(0, 1, u"a"_s, 1), span(1, 2, u"b"_s, 2), span(2, 3, u"c"_s, 3)};
    struct Case {
        QString url;
        std::optional<qint64> index;
    };
    // A plus sign and a trailing slash are accepted. Index 3 is one past the last of the three
    // spans.
    const std::array cases{
        Case{u"kilde://2"_s, 2},
        Case{u"kilde://+1/"_s, 1},
        Case{u"kilde://0"_s, 0},
        Case{u"kilde://-1"_s, std::nullopt},
        Case{u"kilde://x"_s, std::nullopt},
        Case{u"kilde://"_s, std::nullopt},
        Case{u"kilde://3"_s, std::nullopt},
        Case{u"https://2"_s, std::nullopt},
        Case{u"2"_s, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url.toStdString());
        const std::optional<NoteCitations::Span> found = NoteCitationDisplay::span(c.url, spans);
        if (c.index)
            EXPECT_EQ(found, spans[*c.index]);
        else
            EXPECT_EQ(found, std::nullopt);
    }
    // spanIndex gets no list to check against; it gives -1 for the link that span() above turns
    // into no span.
    EXPECT_EQ(NoteCitationDisplay::spanIndex(u"kilde://-1"_s), -1);
    EXPECT_EQ(NoteCitationDisplay::superscript(10), u"¹⁰"_s);
    EXPECT_EQ(NoteCitationDisplay::superscript(0), u"⁰"_s);
}
