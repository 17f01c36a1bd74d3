#include "OrvaneDesign/Tokens/OrvaneDesign.h"
#include "OrvaneDesign/Tokens/OrvaneFont.h"

#include <QDir>
#include <QFontInfo>
#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlEngine>

#include <gtest/gtest.h>

#include <array>
#include <memory>

using namespace orvane;
using namespace Qt::StringLiterals;

TEST(OrvaneFont, RegistersTheSoraFamilyFromTheModulesResourcesOnce)
{
    const QStringList files = QDir(u":/OrvaneDesign/fonts"_s).entryList({u"*.otf"_s}, QDir::Files);
    ASSERT_FALSE(files.isEmpty()) << "the module carries no typeface";

    OrvaneDesign::registerFonts();
    EXPECT_EQ(OrvaneDesign::registeredFamilies(), QStringList{u"Sora"_s});
    EXPECT_EQ(OrvaneDesign::registeredFileCount(), files.size());
    OrvaneDesign::registerFonts();
    EXPECT_EQ(OrvaneDesign::registeredFileCount(), files.size());
}

TEST(OrvaneFont, ATextWithTheHeadingTokenIsSetInSora)
{
    OrvaneDesign::registerFonts();
    QQmlEngine engine;
    QQmlComponent component(&engine);
    component.setData("import QtQuick\nimport OrvaneDesign\n"
                      "Text { text: \"Møter\"; font: OrvaneFont.weighted(OrvaneFont.heading, Font.DemiBold) }",
                      QUrl::fromLocalFile(u"/HeadingProbe.qml"_s));
    std::unique_ptr<QObject> text(component.create());
    ASSERT_NE(text, nullptr) << component.errorString().toStdString();
    const QFont font = text->property("font").value<QFont>();
    EXPECT_EQ(font.family(), u"Sora"_s);
    EXPECT_EQ(QFontInfo(font).family(), u"Sora"_s);
    EXPECT_EQ(QFontInfo(font).styleName(), u"SemiBold"_s);
    EXPECT_EQ(font.pixelSize(), OrvaneFont::shared().heading().pixelSize());
}

TEST(OrvaneFont, EachWeightDrawsWithItsOwnFile)
{
    OrvaneDesign::registerFonts();
    struct Case {
        int weight;
        const char* style;
    };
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
        EXPECT_EQ(qRound(OrvaneFont::baseSize(OrvaneFont::TextStyle::caption) * scale), c.caption);
    }
}

TEST(OrvaneFont, AChangedPlatformTextSizeReachesTheTokensLive)
{
    OrvaneFont& fonts = OrvaneFont::shared();
    const QFont original = QGuiApplication::font();
    int notified = 0;
    const auto connection = QObject::connect(&fonts, &OrvaneFont::changed, [&] { ++notified; });

    QFont larger = original;
    larger.setPixelSize(26);
    QGuiApplication::setFont(larger);
    EXPECT_EQ(notified, 1);
    EXPECT_EQ(fonts.heading().pixelSize(), 40);
    EXPECT_EQ(fonts.body().pixelSize(), 26);
    EXPECT_EQ(fonts.body().family(), larger.family());

    QGuiApplication::setFont(original);
    QObject::disconnect(connection);
    EXPECT_EQ(fonts.scale(), OrvaneFont::scaleFor(original));
}
