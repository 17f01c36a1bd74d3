/*
 * Checks the typeface and the font tokens: that the module's own faces are registered and drawn,
 * that each weight finds its face, that sizes follow the platform's text size, and that headings
 * look equally heavy in both schemes. Many checks come in pairs, because a QFont only holds what
 * was asked for, while QFontInfo and QRawFont tell which face was matched. The application font
 * and the registered faces are shared by the process, so a test that changes the font restores it.
 * The last test scans the QML for headings given another weight.
 */
#include "../QmlSources.h"
#include "OrvaneDesign/Tokens/OrvaneColor.h"
#include "OrvaneDesign/Tokens/OrvaneDesign.h"
#include "OrvaneDesign/Tokens/OrvaneFont.h"

#include <QDir>
#include <QFontDatabase>
#include <QFontInfo>
#include <QGlyphRun>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QRawFont>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <memory>

using namespace orvane;
using namespace Qt::StringLiterals;

TEST(OrvaneFont, RegistersTheSoraFamilyFromTheModulesResourcesOnce)
{
    const QStringList files = QDir(u":/OrvaneDesign/fonts"_s).entryList({u"*.ttf"_s}, QDir::Files);
    ASSERT_FALSE(files.isEmpty()) << "the module carries no typeface";

    OrvaneDesign::registerFonts();
    EXPECT_EQ(OrvaneDesign::registeredFamilies(), QStringList{u"Orvane Sora"_s});
    EXPECT_EQ(OrvaneDesign::registeredFileCount(), files.size());
    // Registering again must add nothing. Other tests here call it too, so they can run in any
    // order and this one need not be the first.
    OrvaneDesign::registerFonts();
    EXPECT_EQ(OrvaneDesign::registeredFileCount(), files.size());
}

// No one registers the faces first: a view that uses the tokens brings them.
TEST(OrvaneFont, ATextWithTheHeadingTokenIsSetInSora)
{
    QQmlEngine engine;
    QQmlComponent component(&engine);
    component.setData("import QtQuick\nimport OrvaneDesign\n"
                      "Text { text: \"Møter\"; font: OrvaneFont.heading }",
                      QUrl::fromLocalFile(u"/HeadingProbe.qml"_s));
    std::unique_ptr<QObject> text(component.create());
    ASSERT_NE(text, nullptr) << component.errorString().toStdString();
    const QFont font = text->property("font").value<QFont>();
    EXPECT_EQ(font.family(), u"Orvane Sora"_s);
    // family() above only repeats the request; QFontInfo names the family that was matched, which
    // would differ if the face were not registered.
    EXPECT_EQ(QFontInfo(font).family(), u"Orvane Sora"_s);
    EXPECT_EQ(QFontInfo(font).styleName(), u"SemiBold"_s);
    EXPECT_EQ(font.pixelSize(), OrvaneFont::shared().heading().pixelSize());
}

// The build takes the typeface from the system's Sora files, so every
// machine that builds has them installed beside the module's own faces; the
// text must still be drawn with the module's.
TEST(OrvaneFont, TheModulesFacesAreDrawnWhereTheSystemHasSoraToo)
{
    OrvaneDesign::registerFonts();
    // Without a second Sora on the machine the check below would prove nothing.
    ASSERT_TRUE(QFontDatabase::families().contains(u"Sora"_s)) << "no system Sora to compete with";
    const OrvaneFont& fonts = OrvaneFont::shared();
    for (const QFont& font : {fonts.heading(), OrvaneFont::weighted(fonts.heading(), QFont::Bold), fonts.display()}) {
        SCOPED_TRACE(QFontInfo(font).styleName().toStdString());
        // The glyf table holds TrueType outlines; a face with PostScript outlines has none.
        EXPECT_FALSE(QRawFont::fromFont(font).fontTable("glyf").isEmpty()) << "drawn with the system's PostScript outlines";
    }
}

TEST(OrvaneFont, EachWeightDrawsWithItsOwnFile)
{
    OrvaneDesign::registerFonts();
    struct Case {
        int weight;
        const char* style;
    };
    // Medium and Black have no face of their own here: Medium is drawn with Regular and Black with
    // ExtraBold, while the font still reports the weight asked for.
    const std::array cases{
        Case{QFont::Light, "Light"},       Case{QFont::Normal, "Regular"}, Case{QFont::Medium, "Regular"},
        Case{QFont::DemiBold, "SemiBold"}, Case{QFont::Bold, "Bold"},      Case{QFont::Black, "ExtraBold"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.style);
        const QFont font = OrvaneFont::weighted(OrvaneFont::shared().heading(), c.weight);
        EXPECT_EQ(QFontInfo(font).styleName(), QLatin1String(c.style));
        EXPECT_EQ(font.weight(), c.weight);
    }
    // Another family keeps matching by weight alone.
    EXPECT_TRUE(OrvaneFont::weighted(OrvaneFont::shared().body(), QFont::Bold).styleName().isEmpty());
}

TEST(OrvaneFont, SizesFollowThePlatformTextSize)
{
    struct Case {
        int platformPixels;
        int heading;
        int title;
        int display;
        int caption;
    };
    // The rows fit a scale of platform pixels over 13, never below 1. At 16 the scale is about
    // 1.23, so 20 gives 24.6 and rounds to 25, 32 gives 39.4 and rounds to 39. At 11 the plain
    // ratio would shrink a heading to 17; it stays at 20.
    const std::array cases{
        Case{13, 20, 24, 32, 11},
        Case{26, 40, 48, 64, 22},
        Case{16, 25, 30, 39, 14},
        // Smaller platform text keeps the base sizes.
        Case{11, 20, 24, 32, 11},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.platformPixels);
        QFont platform;
        platform.setPixelSize(c.platformPixels);
        const qreal scale = OrvaneFont::scaleFor(platform);
        EXPECT_EQ(OrvaneFont::sora(20, QFont::Normal, scale).pixelSize(), c.heading);
        EXPECT_EQ(OrvaneFont::sora(24, QFont::Normal, scale).pixelSize(), c.title);
        EXPECT_EQ(OrvaneFont::sora(32, QFont::Normal, scale).pixelSize(), c.display);
        // Caption is not set in Sora here, so its size is worked out from the base size and
        // rounded by hand.
        EXPECT_EQ(qRound(OrvaneFont::baseSize(OrvaneFont::TextStyle::caption) * scale), c.caption);
    }
}

TEST(OrvaneFont, AChangedPlatformTextSizeReachesTheTokensLive)
{
    OrvaneFont& fonts = OrvaneFont::shared();
    const QFont original = QGuiApplication::font();
    int notified = 0;
    const auto connection = QObject::connect(&fonts, &OrvaneFont::changed, [&] { ++notified; });

    // A copy of the original, so that only the size changes and the family can be compared below.
    QFont larger = original;
    larger.setPixelSize(26);
    QGuiApplication::setFont(larger);
    // Read directly after setFont(), without running an event loop, and before the restore, which
    // changes the font once more.
    EXPECT_EQ(notified, 1);
    EXPECT_EQ(fonts.heading().pixelSize(), 40);
    EXPECT_EQ(fonts.body().pixelSize(), 26);
    EXPECT_EQ(fonts.body().family(), larger.family());

    QGuiApplication::setFont(original);
    // The lambda refers to a local variable, so the connection must end before the test returns.
    QObject::disconnect(connection);
    EXPECT_EQ(fonts.scale(), OrvaneFont::scaleFor(original));
}

namespace {
// How much of its box a line of text covers, read from how far each drawn
// pixel moved from the page towards the text colour.
double ink(const QRawFont& face, const QString& text, const QColor& colour, const QColor& page)
{
    QGlyphRun run;
    run.setRawFont(face);
    const QList<quint32> glyphs = face.glyphIndexesForString(text);
    run.setGlyphIndexes(glyphs);
    QList<QPointF> positions;
    // Leaves a margin of 4 pixels before the first glyph; the baseline gets the same margin above
    // it. Edges that spill over a glyph's box are thereby still inside the image and counted.
    qreal x = 4;
    for (const QPointF& advance : face.advancesForGlyphIndexes(glyphs)) {
        positions << QPointF(x, face.ascent() + 4);
        x += advance.x();
    }
    run.setPositions(positions);
    // RGB32 stores each pixel as one opaque QRgb, which is what lets the rows be read through that
    // pointer below.
    QImage image(int(x) + 8, int(face.ascent() + face.descent()) + 8, QImage::Format_RGB32);
    image.fill(page);
    QPainter painter(&image);
    painter.setPen(colour);
    painter.drawGlyphRun(QPointF(0, 0), run);
    // Painting has to be finished before the pixels are read.
    painter.end();
    // Only the green channel is measured, so the two colours must differ in green, or this divides
    // by zero. With green 19 on 250 the span is 231: a pixel at 173 has moved 77 and counts as a
    // third.
    const double span = std::abs(colour.green() - page.green());
    double covered = 0;
    for (int y = 0; y < image.height(); ++y) {
        const auto* row = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int i = 0; i < image.width(); ++i)
            covered += std::abs(qGreen(row[i]) - page.green()) / span;
    }
    // The sum is an area in pixels, not a share of the box, so compare it only between runs with
    // the same face and text.
    return covered;
}
} // namespace

// The same heading on the light page and on the dark one must read as the
// same weight. Qt darkens the stems of PostScript-outlined faces and blends
// them in linear light, so such a face looks regular on the light page and
// bold on the dark one; the module's faces carry TrueType outlines.
TEST(OrvaneFont, TheModulesHeadingFaceDrawsAtOneWeightInBothSchemes)
{
    using Scheme = OrvaneColor::Scheme;
    using Token = OrvaneColor::Token;
    const QString file = u":/OrvaneDesign/fonts/Sora-SemiBold.ttf"_s;
    for (const int pixels : {20, 24, 32}) {
        SCOPED_TRACE(pixels);
        // Loaded straight from the resource, so no font matching can put another face in its
        // place.
        const QRawFont face(file, pixels);
        ASSERT_TRUE(face.isValid()) << "no " << file.toStdString();
        EXPECT_FALSE(face.fontTable("glyf").isEmpty()) << "not TrueType outlines";
        const QString text = u"Styremøte mars"_s;
        // The dark scheme swaps these two colours, 0x0B1320 and 0xF8FAFD, so both runs have the
        // same span and only the way the edges are blended can make them differ.
        const double light = ink(face, text, OrvaneColor::resolve(Token::textPrimary, Scheme::Light),
                                 OrvaneColor::resolve(Token::background, Scheme::Light));
        const double dark = ink(face, text, OrvaneColor::resolve(Token::textPrimary, Scheme::Dark),
                                OrvaneColor::resolve(Token::background, Scheme::Dark));
        EXPECT_NEAR(dark / light, 1.0, 0.03) << "light " << light << ", dark " << dark;
    }
}

TEST(OrvaneFont, EveryHeadingTokenIsSemibold)
{
    OrvaneDesign::registerFonts();
    const OrvaneFont& fonts = OrvaneFont::shared();
    for (const QFont& font : {fonts.heading(), fonts.title(), fonts.display()}) {
        SCOPED_TRACE(font.pixelSize());
        EXPECT_EQ(font.weight(), QFont::DemiBold);
        EXPECT_EQ(QFontInfo(font).styleName(), u"SemiBold"_s);
    }
}

TEST(OrvaneFont, NoViewSetsAHeadingsWeightOfItsOwn)
{
    const test::QmlSources sources = test::readQmlSources();
    ASSERT_GT(sources.files, 0);
    // Finds weighted() called on one of the three heading tokens, and font.bold set on anything. A
    // weighted body text passes.
    const QRegularExpression reweighted(uR"(weighted\(\s*OrvaneFont\.(heading|title|display)\b|font\.bold\s*:)"_s);
    for (const test::QmlLine& line : sources.lines)
        EXPECT_FALSE(reweighted.match(line.text).hasMatch())
            << line.file.toStdString() << ":" << line.number << ": " << line.text.trimmed().toStdString();
}
