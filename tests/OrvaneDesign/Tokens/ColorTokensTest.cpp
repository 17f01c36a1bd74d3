#include "OrvaneDesign/Tokens/OrvaneColor.h"

#include <QGuiApplication>
#include <QMetaEnum>
#include <QPalette>
#include <QMetaProperty>
#include <QQmlComponent>
#include <QQmlEngine>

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

} // namespace

// Each colour property reads the token of its own name, in both schemes.
TEST_F(ColorTokensTest, EveryColourPropertyIsItsToken)
{
    OrvaneColor& colors = OrvaneColor::shared();
    const QMetaEnum tokens = QMetaEnum::fromType<Token>();
    const QMetaObject& meta = OrvaneColor::staticMetaObject;
    int checked = 0;
    for (const Scheme scheme : {Scheme::Light, Scheme::Dark}) {
        colors.setScheme(scheme);
        for (int i = meta.propertyOffset(); i < meta.propertyCount(); ++i) {
            const QMetaProperty property = meta.property(i);
            if (property.metaType() != QMetaType::fromType<QColor>())
                continue;
            SCOPED_TRACE(std::string(property.name()) + (scheme == Scheme::Dark ? " dark" : " light"));
            bool known = false;
            const int value = tokens.keyToValue(property.name(), &known);
            ASSERT_TRUE(known);
            EXPECT_EQ(property.read(&colors).value<QColor>(), OrvaneColor::resolve(Token(value), scheme));
            ++checked;
        }
    }
    EXPECT_EQ(checked, 2 * tokens.keyCount());
}

// Qt's own scroll bars draw their thumb with the palette's mid and dark
// shades: each scheme set puts the thumb tokens there, also over a palette
// that the appearance applied just before with the scheme unchanged.
TEST_F(ColorTokensTest, TheScrollBarsThumbIsDrawnInItsTokens)
{
    ASSERT_TRUE(qobject_cast<QGuiApplication*>(QCoreApplication::instance()));
    OrvaneColor& colors = OrvaneColor::shared();
    for (const Scheme scheme : {Scheme::Dark, Scheme::Light}) {
        SCOPED_TRACE(scheme == Scheme::Dark ? "dark" : "light");
        colors.setScheme(scheme);
        QGuiApplication::setPalette(QPalette(Qt::gray));
        colors.setScheme(scheme);
        EXPECT_EQ(QGuiApplication::palette().color(QPalette::Mid), OrvaneColor::resolve(Token::scrollThumb, scheme));
        EXPECT_EQ(QGuiApplication::palette().color(QPalette::Dark), OrvaneColor::resolve(Token::scrollThumbPressed, scheme));
    }
    QGuiApplication::setPalette(QPalette());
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
    const auto colour = [&item] { return item->property("color").value<QColor>(); };
    EXPECT_EQ(colour(), OrvaneColor::resolve(Token::background, Scheme::Light));

    OrvaneColor::shared().setScheme(Scheme::Dark);
    EXPECT_EQ(colour(), OrvaneColor::resolve(Token::background, Scheme::Dark));
    EXPECT_NE(colour(), OrvaneColor::resolve(Token::background, Scheme::Light));
    EXPECT_EQ(item->property("border").value<QObject*>()->property("color").value<QColor>(),
              OrvaneColor::resolve(Token::accent, Scheme::Dark));

    OrvaneColor::shared().setScheme(Scheme::Light);
    EXPECT_EQ(colour(), OrvaneColor::resolve(Token::background, Scheme::Light));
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
