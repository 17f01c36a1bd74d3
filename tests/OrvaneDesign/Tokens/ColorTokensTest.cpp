/*
 * Pins the colour tokens: their values in both schemes, the match between enum keys and
 * properties, the aliases, the application palette's scroll bar shades, and the notification that
 * QML bindings depend on. resolve() is asked for a scheme outright, while the properties of the
 * shared OrvaneColor answer for the scheme set last, so the tests set the scheme before they read
 * a property. That object is shared by the whole process, which is why the fixture puts it back to
 * Light around each test.
 */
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
#include <utility>

using namespace orvane;
using namespace Qt::StringLiterals;

namespace {

using Scheme = OrvaneColor::Scheme;
using Token = OrvaneColor::Token;

// Starts each test in Light and leaves Light behind, whatever scheme the test ended in and even
// when an ASSERT returned early.
class ColorTokensTest : public ::testing::Test {
protected:
    void SetUp() override { OrvaneColor::shared().setScheme(Scheme::Light); }
    void TearDown() override { OrvaneColor::shared().setScheme(Scheme::Light); }
};

} // namespace

// The palette's 22 tokens, by name, in declaration order, with their light
// and dark values; an alias names its target and holds its values.
TEST_F(ColorTokensTest, ThePaletteHoldsItsTwentyTwoTokensWithTheirValues)
{
    struct Case {
        const char* name;
        QRgb light;
        QRgb dark;
        const char* aliasOf;
    };
    // Holds only part of the enum: scrollThumb and scrollThumbPressed, for example, are tokens
    // without a row here. The colours are written without an alpha byte.
    const std::array cases{
        Case{"background", 0xF8FAFD, 0x0B1320, nullptr},
        Case{"textPrimary", 0x0B1320, 0xF8FAFD, nullptr},
        Case{"surface", 0xFFFFFF, 0x111B2D, nullptr},
        Case{"text", 0x0B1320, 0xF8FAFD, "textPrimary"},
        Case{"border", 0xDDE3EC, 0x2E3644, nullptr},
        Case{"divider", 0xE5E7EB, 0x2A3340, nullptr},
        Case{"surfaceMuted", 0xF6F7F9, 0x18202D, nullptr},
        Case{"textStrong", 0x1E293B, 0xF8FAFD, nullptr},
        Case{"surfaceSubtle", 0xF6F7F9, 0x1A222F, nullptr},
        Case{"textSecondary", 0x667085, 0xC7CCD5, nullptr},
        Case{"accent", 0x1A6DBC, 0x5599E2, nullptr},
        Case{"canvas", 0xFAFAFA, 0x0B1320, nullptr},
        Case{"accentSoft", 0xEDF4FD, 0x162030, nullptr},
        Case{"textTertiary", 0x3B4F65, 0xA5BAD1, nullptr},
        Case{"danger", 0xB42318, 0xDD574B, nullptr},
        Case{"onAccent", 0xFFFFFF, 0xFFFFFF, nullptr},
        Case{"link", 0x1A6DBC, 0x5599E2, "accent"},
        Case{"success", 0x0B7643, 0x53AE77, nullptr},
        Case{"warning", 0xB98935, 0xE1AD57, nullptr},
        Case{"statusLive", 0x1A6DBC, 0x5599E2, "accent"},
        Case{"statusFailed", 0xB42318, 0xDD574B, "danger"},
        Case{"iconMuted", 0x3B4F65, 0x94ADCA, nullptr},
    };
    const QMetaEnum tokens = QMetaEnum::fromType<Token>();
    OrvaneColor& colors = OrvaneColor::shared();
    int ownColours = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        bool known = false;
        const auto token = Token(tokens.keyToValue(c.name, &known));
        // keyToValue() gives -1 for an unknown name, so the row has to stop here before that value
        // is used as a token.
        ASSERT_TRUE(known);
        for (const auto& [scheme, rgb] : {std::pair{Scheme::Light, c.light}, std::pair{Scheme::Dark, c.dark}}) {
            // fromRgb() ignores the alpha byte and gives an opaque colour; fromRgba() would make
            // 0xF8FAFD fully transparent.
            const QColor expected = QColor::fromRgb(rgb);
            EXPECT_EQ(OrvaneColor::resolve(token, scheme), expected) << (scheme == Scheme::Dark ? "dark" : "light");
            EXPECT_EQ(OrvaneColor::resolve(token, scheme).alpha(), 255);
            // The property has no scheme argument and reads the current one, so the scheme is set
            // first.
            colors.setScheme(scheme);
            EXPECT_EQ(colors.property(c.name).value<QColor>(), expected) << (scheme == Scheme::Dark ? "dark" : "light");
        }
        // An alias has the same enum value as its target, not just the same colour.
        if (c.aliasOf)
            EXPECT_EQ(int(token), tokens.keyToValue(c.aliasOf));
        else
            ++ownColours;
    }
    // 22 rows less the four aliases text, link, statusLive and statusFailed.
    EXPECT_EQ(ownColours, 18);
}

// Each colour property reads the token of its own name, in both schemes.
TEST_F(ColorTokensTest, EveryColourPropertyIsItsToken)
{
    OrvaneColor& colors = OrvaneColor::shared();
    const QMetaEnum tokens = QMetaEnum::fromType<Token>();
    const QMetaObject& meta = OrvaneColor::staticMetaObject;
    int checked = 0;
    for (const Scheme scheme : {Scheme::Light, Scheme::Dark}) {
        colors.setScheme(scheme);
        // Starting at propertyOffset() leaves out what QObject itself declares, such as
        // objectName.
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
    // keyCount() counts an alias as a key of its own. A token without a property makes the sum too
    // small; a property without a token already stopped at the ASSERT above.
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
        // Overwrites both shades, so the second setScheme() has to write them again although the
        // scheme is the same. It must not return early before the palette, even though it sends no
        // notification then.
        QGuiApplication::setPalette(QPalette(Qt::gray));
        colors.setScheme(scheme);
        EXPECT_EQ(QGuiApplication::palette().color(QPalette::Mid), OrvaneColor::resolve(Token::scrollThumb, scheme));
        EXPECT_EQ(QGuiApplication::palette().color(QPalette::Dark), OrvaneColor::resolve(Token::scrollThumbPressed, scheme));
    }
    // A default palette drops the gray one, which would otherwise stay for the rest of the
    // process.
    QGuiApplication::setPalette(QPalette());
}

TEST_F(ColorTokensTest, AnAliasIsItsTargetsToken)
{
    // Compared at compile time, so an alias that is given a value of its own stops the build.
    static_assert(Token::text == Token::textPrimary);
    static_assert(Token::link == Token::accent);
    static_assert(Token::statusLive == Token::accent);
    static_assert(Token::statusFailed == Token::danger);
    // Shared light values, different dark ones.
    EXPECT_EQ(OrvaneColor::resolve(Token::surfaceMuted, Scheme::Light),
              OrvaneColor::resolve(Token::surfaceSubtle, Scheme::Light));
    // 0x18202D against 0x1A222F: the two must stay separate tokens, although they look like
    // duplicates in Light. The same holds for textTertiary and iconMuted below.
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
    // Declared after the engine and the component, so it is destroyed before them. create()
    // returns null when the QML does not load, and errorString() then tells why.
    std::unique_ptr<QObject> item(component.create());
    ASSERT_NE(item, nullptr) << component.errorString().toStdString();
    // Reads the property anew on each call, so it sees what the binding has made of it by then.
    const auto colour = [&item] { return item->property("color").value<QColor>(); };
    EXPECT_EQ(colour(), OrvaneColor::resolve(Token::background, Scheme::Light));

    OrvaneColor::shared().setScheme(Scheme::Dark);
    EXPECT_EQ(colour(), OrvaneColor::resolve(Token::background, Scheme::Dark));
    EXPECT_NE(colour(), OrvaneColor::resolve(Token::background, Scheme::Light));
    // border is an object of its own behind the grouped property. It is bound to statusLive, whose
    // value is that of accent.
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
    // The lambda writes to a local variable, and TearDown() changes Dark back to Light after this
    // body has returned. Still connected, it would then write to a variable that is gone.
    QObject::disconnect(connection);
    // Light is already set by SetUp() and the second Dark repeats the first, so one of the three
    // calls counts.
    EXPECT_EQ(notified, 1);
}
