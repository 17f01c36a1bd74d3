/*
 * Tests the model behind a field that turns typed text into tokens. Text goes in through absorb(),
 * which takes out the finished tokens and returns the rest. endEditing() makes a token of that
 * rest, drops repeats and writes the list to boundTokens(), with one tokensEdited signal if the
 * list changed. Until then typing leaves the bound list as it was.
 */
#include "OrvaneDesign/Controls/TokenFieldModel.h"

#include <gtest/gtest.h>

using namespace orvane;
using namespace Qt::StringLiterals;

namespace {

// The model as the field drives it: `typed` is the field's text after each
// edit, as absorb() leaves it.
struct Field {
    TokenFieldModel model;
    QString typed;
    QList<QStringList> edits;

    Field()
    {
        QObject::connect(&model, &TokenFieldModel::tokensEdited, [this](const QStringList& t) { edits << t; });
    }
    void type(const QString& text)
    {
        model.beginEditing();
        // Each character is added to what the last call left over. For "a,b" absorb() gets "a",
        // then "a,", then "b", since the comma finishes the token and empties the text.
        for (const QChar c : text)
            typed = model.absorb(typed + c);
    }
    void paste(const QString& text)
    {
        model.beginEditing();
        typed = model.absorb(typed + text);
    }
    void endEditing()
    {
        model.endEditing(typed);
        typed.clear();
    }
};

} // namespace

TEST(TokenFieldModel, SeparatorsTurnTypedTextIntoTokens)
{
    Field field;
    field.type(u"a,b;c"_s);
    EXPECT_EQ(field.model.tokens(), (QStringList{u"a"_s, u"b"_s}));
    EXPECT_EQ(field.typed, u"c"_s);
    field.endEditing();
    EXPECT_EQ(field.model.tokens(), (QStringList{u"a"_s, u"b"_s, u"c"_s}));
    EXPECT_EQ(field.edits, (QList<QStringList>{{u"a"_s, u"b"_s, u"c"_s}}));
}

TEST(TokenFieldModel, PastedTextSplitsAtAllFourSeparators)
{
    Field field;
    // The comma, semicolon, tab and newline each end a token, and the space before b is trimmed.
    // Nothing ends e, so it stays in the field.
    field.paste(u"a, b;c\td\ne"_s);
    EXPECT_EQ(field.model.tokens(), (QStringList{u"a"_s, u"b"_s, u"c"_s, u"d"_s}));
    EXPECT_EQ(field.typed, u"e"_s);
    EXPECT_TRUE(field.model.boundTokens().isEmpty()) << "written before editing ends";
    field.endEditing();
    EXPECT_EQ(field.model.boundTokens(), (QStringList{u"a"_s, u"b"_s, u"c"_s, u"d"_s, u"e"_s}));
    EXPECT_EQ(field.edits.size(), 1);
}

TEST(TokenFieldModel, BlankTokensAreDroppedAndRepeatsGoWhenEditingEnds)
{
    Field field;
    field.type(u"a,   ,a,"_s);
    EXPECT_EQ(field.model.tokens(), (QStringList{u"a"_s, u"a"_s}));
    field.endEditing();
    EXPECT_EQ(field.model.boundTokens(), QStringList{u"a"_s});
    EXPECT_EQ(field.model.tokens(), QStringList{u"a"_s});
}

TEST(TokenFieldModel, TheCallersListShowsUnlessTheUserIsEditing)
{
    Field field;
    field.model.setBoundTokens({u"x"_s});
    EXPECT_EQ(field.model.tokens(), QStringList{u"x"_s});

    field.type(u"y,z"_s);
    // This list arrives in mid-edit and never shows: the edit began from x, and ending it writes
    // x, y, z over w.
    field.model.setBoundTokens({u"w"_s});
    EXPECT_EQ(field.model.tokens(), (QStringList{u"x"_s, u"y"_s})) << "the typing is not disturbed";
    EXPECT_EQ(field.typed, u"z"_s);

    // Ending the edit stores what the field holds.
    field.endEditing();
    EXPECT_EQ(field.model.boundTokens(), (QStringList{u"x"_s, u"y"_s, u"z"_s}));
    field.model.setBoundTokens({u"v"_s});
    EXPECT_EQ(field.model.tokens(), QStringList{u"v"_s});
}

TEST(TokenFieldModel, AnEditThatChangesNothingWritesNothing)
{
    Field field;
    field.model.setBoundTokens({u"a"_s, u"b"_s});
    field.model.beginEditing();
    field.endEditing();
    field.type(u"a,"_s);
    // Typing made the list a, b, a. Without its last item it equals the bound list again, so
    // ending the edit signals nothing.
    field.model.removeAt(2);
    field.endEditing();
    EXPECT_TRUE(field.edits.isEmpty());

    field.model.beginEditing();
    field.model.removeAt(0);
    // Only b is left by now, so index 5 is out of range and is ignored.
    field.model.removeAt(5);
    field.endEditing();
    EXPECT_EQ(field.edits, (QList<QStringList>{{u"b"_s}}));
}
