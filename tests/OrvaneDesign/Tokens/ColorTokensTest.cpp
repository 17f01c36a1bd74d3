#include "OrvaneDesign/Tokens/OrvaneColor.h"

#include <QMetaProperty>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QSet>

#include <gtest/gtest.h>

#include <array>
#include <memory>

using namespace orvane;
using namespace Qt::StringLiterals;

namespace {

using Scheme = OrvaneColor::Scheme;
using Token = OrvaneColor::Token;

class ColorTokensTest : public ::testing::Test {
protected:
    void SetUp() override { OrvaneColor::shared().setScheme(Scheme::Light); }
    void TearDown() override { OrvaneColor::shared().setScheme(Scheme::Light); }
};

struct PaletteCase {
    const char* token;
    QRgb light;
    QRgb dark;
};

// The palette, aliases with their targets' values.
constexpr std::array palette{
    PaletteCase{"background", 0xF8FAFD, 0x0B1320},    PaletteCase{"textPrimary", 0x0B1320, 0xF8FAFD},
    PaletteCase{"surface", 0xFFFFFF, 0x111B2D},       PaletteCase{"text", 0x0B1320, 0xF8FAFD},
    PaletteCase{"border", 0xDDE3EC, 0x2E3644},        PaletteCase{"divider", 0xE5E7EB, 0x2A3340},
    PaletteCase{"surfaceMuted", 0xF6F7F9, 0x18202D},  PaletteCase{"textStrong", 0x1E293B, 0xF8FAFD},
    PaletteCase{"surfaceSubtle", 0xF6F7F9, 0x1A222F}, PaletteCase{"textSecondary", 0x667085, 0xC7CCD5},
    PaletteCase{"accent", 0x1A6DBC, 0x5599E2},        PaletteCase{"canvas", 0xFAFAFA, 0x0B1320},
    PaletteCase{"accentSoft", 0xEDF4FD, 0x162030},    PaletteCase{"textTertiary", 0x3B4F65, 0xA5BAD1},
    PaletteCase{"danger", 0xB42318, 0xDD574B},        PaletteCase{"onAccent", 0xFFFFFF, 0xFFFFFF},
    PaletteCase{"link", 0x1A6DBC, 0x5599E2},          PaletteCase{"success", 0x0B7643, 0x53AE77},
    PaletteCase{"warning", 0xB98935, 0xE1AD57},       PaletteCase{"statusLive", 0x1A6DBC, 0x5599E2},
    PaletteCase{"statusFailed", 0xB42318, 0xDD574B},  PaletteCase{"iconMuted", 0x3B4F65, 0x94ADCA},
};

bool isSystemColour(const QString& name)
{
    return name.startsWith(u"system"_s) || name.endsWith(u"Label"_s);
}

} // namespace

TEST_F(ColorTokensTest, EveryTokenResolvesToItsValueInBothSchemes)
{
    OrvaneColor& colors = OrvaneColor::shared();
    for (const Scheme scheme : {Scheme::Light, Scheme::Dark}) {
        colors.setScheme(scheme);
        for (const PaletteCase& c : palette) {
            SCOPED_TRACE(std::string(c.token) + (scheme == Scheme::Dark ? " dark" : " light"));
            const QVariant value = colors.property(c.token);
            ASSERT_TRUE(value.isValid());
            const QColor expected = QColor::fromRgb(scheme == Scheme::Dark ? c.dark : c.light);
            EXPECT_EQ(value.value<QColor>(), expected);
            EXPECT_EQ(value.value<QColor>().alpha(), 255);
        }
    }
}

TEST_F(ColorTokensTest, TheTableCoversEveryPaletteToken)
{
    QSet<QString> tabled;
    for (const PaletteCase& c : palette)
        tabled.insert(QString::fromLatin1(c.token));
    QSet<QString> exposed;
    const QMetaObject& meta = OrvaneColor::staticMetaObject;
    for (int i = meta.propertyOffset(); i < meta.propertyCount(); ++i) {
        const QMetaProperty property = meta.property(i);
        const QString name = QString::fromLatin1(property.name());
        if (property.metaType() == QMetaType::fromType<QColor>() && !isSystemColour(name))
            exposed.insert(name);
    }
    EXPECT_EQ(exposed, tabled);
    EXPECT_EQ(tabled.size(), 22);
}

TEST_F(ColorTokensTest, AnAliasIsItsTargetsToken)
{
    static_assert(Token::text == Token::textPrimary);
    static_assert(Token::link == Token::accent);
    static_assert(Token::statusLive == Token::accent);
    static_assert(Token::statusFailed == Token::danger);
    // Shared light values, different dark ones.
    EXPECT_EQ(OrvaneColor::resolve(Token::surfaceMuted, Scheme::Light),
              OrvaneColor::resolve(Token::surfaceSubtle, Scheme::Light));
    EXPECT_NE(OrvaneColor::resolve(Token::surfaceMuted, Scheme::Dark), OrvaneColor::resolve(Token::surfaceSubtle, Scheme::Dark));
    EXPECT_EQ(OrvaneColor::resolve(Token::textTertiary, Scheme::Light), OrvaneColor::resolve(Token::iconMuted, Scheme::Light));
    EXPECT_NE(OrvaneColor::resolve(Token::textTertiary, Scheme::Dark), OrvaneColor::resolve(Token::iconMuted, Scheme::Dark));
}

TEST_F(ColorTokensTest, ASchemeChangeReachesABoundItemWithoutARestart)
{
    QQmlEngine engine;
    QQmlComponent component(&engine);
    component.setData("import QtQuick\nimport OrvaneDesign\n"
                      "Rectangle { color: OrvaneColor.background; border.color: OrvaneColor.statusLive }",
                      QUrl::fromLocalFile(u"/SchemeProbe.qml"_s));
    std::unique_ptr<QObject> item(component.create());
    ASSERT_NE(item, nullptr) << component.errorString().toStdString();
    EXPECT_EQ(item->property("color").value<QColor>(), QColor(0xF8, 0xFA, 0xFD));

    OrvaneColor::shared().setScheme(Scheme::Dark);
    EXPECT_EQ(item->property("color").value<QColor>(), QColor(0x0B, 0x13, 0x20));
    EXPECT_EQ(item->property("border").value<QObject*>()->property("color").value<QColor>(), QColor(0x55, 0x99, 0xE2));

    OrvaneColor::shared().setScheme(Scheme::Light);
    EXPECT_EQ(item->property("color").value<QColor>(), QColor(0xF8, 0xFA, 0xFD));
}

TEST_F(ColorTokensTest, OnlyARealChangeNotifies)
{
    OrvaneColor& colors = OrvaneColor::shared();
    int notified = 0;
    const auto connection = QObject::connect(&colors, &OrvaneColor::schemeChanged, [&] { ++notified; });
    colors.setScheme(Scheme::Light);
    colors.setScheme(Scheme::Dark);
    colors.setScheme(Scheme::Dark);
    QObject::disconnect(connection);
    EXPECT_EQ(notified, 1);
}
