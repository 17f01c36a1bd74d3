/*
 * Drives a token field in a real window with clicks, key presses and the clipboard, and compares
 * the tokens on screen, the text still being typed and the list held by the caller. Separators
 * turn typed text into tokens at once, but the caller's list is written when Tab or Return ends
 * the editing. The tests therefore read shownTokens() and typed() while editing, and stored() and
 * edits() after it. The fixture gives every test a window of its own, so no list or focus carries
 * over.
 */
#include "OrvaneDesign/Views/ViewWindow.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QQuickItem>
#include <QTest>

#include <gtest/gtest.h>

using namespace orvane;
using namespace orvane::test;
using namespace Qt::StringLiterals;

namespace {

// A token field storing into its caller's list, and a field after it for the
// focus to move on to.
const QByteArray form = R"(
import QtQuick
import OrvaneDesign

Column {
    property var stored: []
    property int edits: 0
    spacing: 8
    TokenFieldView {
        objectName: "field"
        width: 300
        placeholder: "Legg til deltakere"
        tokens: parent.stored
        onTokensEdited: edited => { parent.stored = edited; parent.edits++ }
    }
    TextInput { objectName: "next"; width: 200; height: 20; activeFocusOnTab: true }
}
)";

class TokenFieldViewTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A fatal failure here also keeps the test body from running, so no test works with a
        // snippet that did not load.
        ASSERT_TRUE(view.failure().isEmpty()) << view.failure().toStdString();
        input = view.item(u"tokenInput"_s);
        ASSERT_NE(input, nullptr);
    }

    void focusField()
    {
        view.click(input);
        ASSERT_TRUE(input->hasActiveFocus());
    }

    QStringList stored() const { return view.root()->property("stored").toStringList(); }
    int edits() const { return view.root()->property("edits").toInt(); }
    QStringList shownTokens() const
    {
        // The placeholder is a text on screen like the tokens, so it is taken out by its wording;
        // a token with the same wording would vanish too.
        QStringList texts = view.visibleTexts();
        texts.removeAll(u"Legg til deltakere"_s);
        return texts;
    }
    QString typed() const { return input->property("text").toString(); }

    // Owns the item tree that the input pointer below points into.
    ViewWindow view{form};
    QQuickItem* input = nullptr;
};

} // namespace

TEST_F(TokenFieldViewTest, PastedTextBecomesTokensAndMovingOnCommitsThem)
{
    focusField();
    // Comma, semicolon, tab and line break each close a token, and the blank before "b" is
    // trimmed. No separator follows "e", so it stays as typed text.
    QGuiApplication::clipboard()->setText(u"a, b;c\td\ne"_s);
    QTest::keyClick(&view.window(), Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(shownTokens(), (QStringList{u"a"_s, u"b"_s, u"c"_s, u"d"_s}));
    EXPECT_EQ(typed(), u"e"_s);
    EXPECT_EQ(edits(), 0) << "the caller's list is written only when editing ends";

    QTest::keyClick(&view.window(), Qt::Key_Tab);
    EXPECT_TRUE(view.item(u"next"_s)->hasActiveFocus());
    // Leaving the field turns the remaining "e" into the fifth token and hands over the whole list
    // in one edit, not one edit per token.
    EXPECT_EQ(stored(), (QStringList{u"a"_s, u"b"_s, u"c"_s, u"d"_s, u"e"_s}));
    EXPECT_EQ(edits(), 1);
    EXPECT_EQ(shownTokens(), stored());
}

TEST_F(TokenFieldViewTest, TypedRepeatsStayWhileEditingAndGoWhenReturnEndsIt)
{
    focusField();
    // The first two commas each close an "a", the blanks before the semicolon give no token, and
    // "b" stays typed.
    view.type(u"a,a,   ;b"_s);
    EXPECT_EQ(shownTokens(), (QStringList{u"a"_s, u"a"_s}));
    EXPECT_EQ(typed(), u"b"_s);
    QTest::keyClick(&view.window(), Qt::Key_Return);
    // Return adds "b" to a, a and drops the second "a", which leaves a, b.
    EXPECT_EQ(stored(), (QStringList{u"a"_s, u"b"_s}));
    EXPECT_EQ(shownTokens(), (QStringList{u"a"_s, u"b"_s}));
    EXPECT_EQ(edits(), 1);
}

TEST_F(TokenFieldViewTest, BackspaceInAnEmptyFieldRemovesTheLastToken)
{
    // Goes to the field through the binding on tokens, as a change made by the caller.
    view.root()->setProperty("stored", QStringList{u"x"_s, u"y"_s});
    EXPECT_EQ(shownTokens(), (QStringList{u"x"_s, u"y"_s}));
    focusField();
    QTest::keyClick(&view.window(), Qt::Key_Backspace);
    EXPECT_EQ(shownTokens(), QStringList{u"x"_s});
    QTest::keyClick(&view.window(), Qt::Key_Tab);
    EXPECT_EQ(stored(), QStringList{u"x"_s});
}

TEST_F(TokenFieldViewTest, ANewListFromTheCallerWaitsWhileTheUserTypes)
{
    focusField();
    view.type(u"a,b"_s);
    // The caller's "z" arrives in mid-edit. It must not replace what the user sees, and the commit
    // at Tab then overwrites it.
    view.root()->setProperty("stored", QStringList{u"z"_s});
    EXPECT_EQ(shownTokens(), QStringList{u"a"_s});
    EXPECT_EQ(typed(), u"b"_s);
    QTest::keyClick(&view.window(), Qt::Key_Tab);
    EXPECT_EQ(stored(), (QStringList{u"a"_s, u"b"_s}));
}

TEST_F(TokenFieldViewTest, GrowsToMoreLinesAndIsNeverLowerThan24Points)
{
    QQuickItem* field = view.item(u"field"_s);
    EXPECT_GE(field->height(), 24);
    // Measured while the field is empty, as the yardstick for the growth below.
    const qreal oneLine = field->height();
    QStringList many;
    for (int i = 0; i < 12; ++i)
        many << u"deltaker%1@eksempel.no"_s.arg(i);
    view.root()->setProperty("stored", many);
    // The tokens are laid out when the window polishes before its next frame.
    EXPECT_TRUE(QTest::qWaitFor([&] { return field->height() > 2 * oneLine; }));
}
