/*
 * Tests the mapping from symbol names to bundled icon files and the recolouring of icons in one
 * tint. Each specified name is taken along the whole path, from name to resource path to rendered
 * image, and the image must have something drawn in it. The list of names is also compared with
 * the icon set in both directions, so a symbol added to or dropped from one must be changed in the
 * other too. The tint itself is checked on a hand-made image of three pixels.
 */
#include "OrvaneDesign/Icons/IconSet.h"
#include "OrvaneDesign/Icons/IconTint.h"

#include <QFile>

#include <gtest/gtest.h>

#include <algorithm>

using namespace orvane;
using namespace Qt::StringLiterals;

namespace {

// Every symbol name the views are specified with.
const QStringList specifiedSymbols{
    u"arrow.clockwise"_s,
    u"arrow.down.circle"_s,
    u"arrow.down.circle.fill"_s,
    u"arrow.down.to.line"_s,
    u"arrow.right"_s,
    u"arrow.triangle.2.circlepath"_s,
    u"bell.badge"_s,
    u"bolt"_s,
    u"book.closed"_s,
    u"books.vertical"_s,
    u"building.2"_s,
    // The date fields' calendar button.
    u"calendar"_s,
    u"character.book.closed"_s,
    u"checkmark"_s,
    u"checkmark.circle"_s,
    u"checkmark.circle.fill"_s,
    u"chevron.backward"_s,
    u"chevron.down"_s,
    u"chevron.left"_s,
    u"chevron.right"_s,
    u"chevron.up"_s,
    u"circle"_s,
    u"circle.dashed"_s,
    u"clock"_s,
    u"clock.arrow.circlepath"_s,
    u"clock.badge.exclamationmark"_s,
    u"cloud"_s,
    u"cpu"_s,
    u"doc.badge.plus"_s,
    u"doc.on.doc"_s,
    u"doc.text"_s,
    u"doc.text.magnifyingglass"_s,
    u"ellipsis"_s,
    u"ellipsis.circle"_s,
    u"exclamationmark.circle"_s,
    u"exclamationmark.triangle"_s,
    u"exclamationmark.triangle.fill"_s,
    u"externaldrive.badge.exclamationmark"_s,
    u"folder"_s,
    u"folder.badge.plus"_s,
    u"gearshape"_s,
    u"globe"_s,
    u"info.circle"_s,
    u"iphone"_s,
    u"laptopcomputer"_s,
    u"lightbulb"_s,
    u"line.3.horizontal.decrease.circle"_s,
    u"line.3.horizontal.decrease.circle.fill"_s,
    u"list.clipboard"_s,
    u"lock"_s,
    u"macwindow"_s,
    u"magnifyingglass"_s,
    u"mic"_s,
    u"note.text"_s,
    u"paperclip"_s,
    u"pause.circle"_s,
    u"pause.fill"_s,
    u"pencil"_s,
    u"pencil.line"_s,
    u"person"_s,
    u"person.2"_s,
    u"person.2.fill"_s,
    u"person.crop.circle"_s,
    u"person.crop.circle.badge.exclamationmark"_s,
    u"pin"_s,
    u"pin.fill"_s,
    u"play.circle"_s,
    u"play.fill"_s,
    u"plus"_s,
    u"plus.circle"_s,
    u"plus.square.on.square"_s,
    u"questionmark.circle"_s,
    u"record.circle"_s,
    u"record.circle.fill"_s,
    u"safari"_s,
    u"sparkles"_s,
    u"sparkles.rectangle.stack"_s,
    u"speaker.slash"_s,
    u"square.and.arrow.down"_s,
    u"square.and.arrow.up"_s,
    u"square.and.pencil"_s,
    u"star"_s,
    u"star.fill"_s,
    u"stethoscope"_s,
    u"stop.circle"_s,
    u"stop.fill"_s,
    u"text.bubble"_s,
    u"text.bubble.fill"_s,
    u"trash"_s,
    u"tray"_s,
    u"tray.full"_s,
    u"tray.full.fill"_s,
    u"waveform"_s,
    u"waveform.path.ecg"_s,
    u"wifi.exclamationmark"_s,
    u"wifi.slash"_s,
    u"xmark"_s,
    u"xmark.circle"_s,
    u"xmark.circle.fill"_s,
};

// Stops at the first pixel that is not fully transparent; its colour plays no part. An image of
// zero size has no pixels and gives false.
bool hasInk(const QImage& image)
{
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (qAlpha(image.pixel(x, y)) > 0)
                return true;
    return false;
}

} // namespace

TEST(IconSet, EverySpecifiedSymbolDrawsABundledIcon)
{
    for (const QString& symbol : specifiedSymbols) {
        SCOPED_TRACE(symbol.toStdString());
        const QString path = IconSet::resourcePath(symbol);
        // Ends the whole test at the first name without an icon, as there would be nothing to
        // render.
        ASSERT_FALSE(path.isEmpty()) << "no icon for this symbol";
        EXPECT_TRUE(QFile::exists(path)) << path.toStdString();
        // Red is arbitrary, since hasInk() looks at alpha alone.
        const QImage image = IconTint::render(path, QSize(24, 24), Qt::red);
        ASSERT_FALSE(image.isNull());
        EXPECT_TRUE(hasInk(image));
    }
}

TEST(IconSet, HoldsEachNameOnceAndNoOtherNames)
{
    QStringList symbols = IconSet::symbols();
    // Equal neighbours still count as sorted, so repeats need the next check: removeDuplicates()
    // returns how many entries it took out.
    EXPECT_TRUE(std::is_sorted(symbols.begin(), symbols.end()));
    EXPECT_EQ(symbols.removeDuplicates(), 0);
    QStringList specified = specifiedSymbols;
    // Sorted first because the lists are compared position by position.
    specified.sort();
    EXPECT_EQ(symbols, specified);
}

TEST(IconSet, AnUnknownNameHasNoIcon)
{
    EXPECT_TRUE(IconSet::resourcePath(u"no.such.symbol"_s).isEmpty());
    EXPECT_TRUE(IconSet::resourcePath(u""_s).isEmpty());
    // Names are case-sensitive: doc.text has an icon, Doc.Text has none.
    EXPECT_TRUE(IconSet::resourcePath(u"Doc.Text"_s).isEmpty());
}

TEST(IconTint, DrawsEveryShapeInOneColourAndWhiteDetailsAsHoles)
{
    // ARGB32 stores colour unscaled by alpha. A premultiplied format would keep the tint's 0x1A as
    // 13 at alpha 0x80, and the rounding on the way back could break the exact comparison at the
    // end.
    QImage image(3, 1, QImage::Format_ARGB32);
    image.setPixel(0, 0, qRgba(0xF6, 0x74, 0x00, 0xFF)); // an orange shape
    image.setPixel(1, 0, qRgba(0xFF, 0xFF, 0xFF, 0xFF)); // the white "!" on it
    image.setPixel(2, 0, qRgba(0x23, 0x26, 0x29, 0x80)); // a half-covered edge
    const QColor tint(0x1A, 0x6D, 0xBC);
    IconTint::tint(image, tint);
    EXPECT_EQ(image.pixel(0, 0), tint.rgba());
    EXPECT_EQ(qAlpha(image.pixel(1, 0)), 0);
    EXPECT_EQ(qAlpha(image.pixel(2, 0)), 0x80);
    // The pixel is put together again without its alpha, since tint.rgb() is opaque and this pixel
    // is still at 0x80.
    EXPECT_EQ(qRgb(qRed(image.pixel(2, 0)), qGreen(image.pixel(2, 0)), qBlue(image.pixel(2, 0))), tint.rgb());
}
