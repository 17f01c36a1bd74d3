/*
 * Checks that user-visible texts in the QML go through qsTr(). bareTexts() takes one line, blanks
 * out its translated and compared literals, and returns what is still set as a literal on a listed
 * property. The first test pins that scanner on sample lines; the second runs it over the lines
 * readQmlSources() returns and fails with the place and text of each finding. A new kind of
 * visible property is covered only once its name is in the scanner's pattern.
 */
#include "../QmlSources.h"

#include <QRegularExpression>

#include <gtest/gtest.h>

#include <array>

using namespace orvane;
using namespace Qt::StringLiterals;

namespace {

// The string literals a user-visible property is set to in one line of QML
// without going through qsTr(): lupdate cannot find them, so they could never
// be translated. Literals compared with === are wire values, not texts, and a
// literal without a letter ("*", "—") has nothing to translate.
QStringList bareTexts(const QString& line)
{
    // Takes the call up to its last literal. Without this step qsTranslate("Tray", "Ta opp") would
    // be cut at its comma below and "Tray" reported.
    static const QRegularExpression translated(
        uR"re((?:qsTr|qsTranslate|qsTrId)\(\s*(?:"(?:[^"\\]|\\.)*"|'(?:[^'\\]|\\.)*')(?:\s*,\s*"(?:[^"\\]|\\.)*")?)re"_s);
    // Covers a literal on either side of the operator: state === "ready" shrinks to state ==.
    static const QRegularExpression compared(
        uR"re((?:[!=]==?\s*(?:"(?:[^"\\]|\\.)*"|'(?:[^'\\]|\\.)*'))|(?:(?:"(?:[^"\\]|\\.)*"|'(?:[^'\\]|\\.)*')\s*[!=]==?))re"_s);
    // Group 1 is the name, group 2 the value. The ; or comma that ends a value is left unread, so
    // it can open the next match on the same line.
    static const QRegularExpression property(
        uR"re((?:^|[{;,])\s*(?:(?:readonly\s+)?property\s+string\s+)?)re"
        uR"re((Accessible\.name|Accessible\.description|ToolTip\.text|text|title|subtitle|message|label|ctaLabel|acceptLabel|placeholderText|help|tip))re"
        uR"re(\s*:\s*([^;},]*))re"_s);
    static const QRegularExpression literal(uR"re("((?:[^"\\]|\\.)*)"|'((?:[^'\\]|\\.)*)')re"_s);
    static const QRegularExpression letter(uR"re(\p{L})re"_s);

    QString stripped = line;
    stripped.replace(translated, u"qsTr(_"_s).replace(compared, u"=="_s);
    QStringList found;
    for (auto match = property.globalMatch(stripped); match.hasNext();) {
        const QRegularExpressionMatch m = match.next();
        for (auto strings = literal.globalMatch(m.captured(2)); strings.hasNext();) {
            const QRegularExpressionMatch s = strings.next();
            // Double quotes fill group 1, single quotes group 2; the group that took no part is
            // null.
            const QString text = s.captured(1).isNull() ? s.captured(2) : s.captured(1);
            if (text.contains(letter))
                found << u"%1: \"%2\""_s.arg(m.captured(1), text);
        }
    }
    return found;
}

} // namespace

TEST(TranslatableTexts, ABareLiteralSetAsAVisibleTextIsFound)
{
    struct Case {
        QString line;
        QStringList found;
    };
    const std::array cases{
        Case{u"    text: \"Avbryt\""_s, {u"text: \"Avbryt\""_s}},
        Case{u"    OrvaneButton { text: \"Slett\"; prominent: true }"_s, {u"text: \"Slett\""_s}},
        Case{u"    readonly property string title: \"Ordbok\""_s, {u"title: \"Ordbok\""_s}},
        Case{u"    Accessible.name: \"Gjenopprett \" + row.title"_s, {u"Accessible.name: \"Gjenopprett \""_s}},
        Case{u"    text: copied ? \"Kopiert!\" : qsTr(\"Kopier\")"_s, {u"text: \"Kopiert!\""_s}},
        Case{u"    { name: \"stop\", tip: 'Stopp opptak' }"_s, {u"tip: \"Stopp opptak\""_s}},
        Case{u"    placeholderText: \"dd.mm.åååå\""_s, {u"placeholderText: \"dd.mm.åååå\""_s}},
        Case{u"    text: qsTr(\"Avbryt\")"_s, {}},
        Case{u"    Accessible.name: qsTr(\"Tilgang: %1\").arg(text)"_s, {}},
        Case{u"    text: qsTranslate(\"Tray\", \"Ta opp\")"_s, {}},
        Case{u"    text: state === \"ready\" ? qsTr(\"Klar\") : \"\""_s, {}},
        Case{u"    text: row.isOptional ? qsTr(\"(valgfri)\") : \"*\""_s, {}},
        Case{u"    objectName: \"cancelButton\""_s, {}},
        Case{u"    icon: \"trash\"; name: \"chevron.right\""_s, {}},
        Case{u"    { text: root.live.echoWarning, icon: \"exclamationmark.triangle.fill\" }"_s, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line.toStdString());
        EXPECT_EQ(bareTexts(c.line), c.found);
    }
}

TEST(TranslatableTexts, TheViewsPassEveryVisibleTextThroughQsTr)
{
    const test::QmlSources sources = test::readQmlSources();
    // An unreadable file would otherwise go unchecked while the test passes.
    ASSERT_TRUE(sources.unreadable.isEmpty()) << sources.unreadable.join(u'\n').toStdString();
    QStringList findings;
    for (const test::QmlLine& line : sources.lines) {
        for (const QString& found : bareTexts(line.text))
            findings << u"%1:%2 %3"_s.arg(line.file).arg(line.number).arg(found);
    }
    // A scan of too few files has no findings either, so the count keeps the test from passing on
    // nothing.
    EXPECT_GT(sources.files, 50);
    EXPECT_TRUE(findings.isEmpty()) << "wrap these texts in qsTr():\n" << findings.join(u'\n').toStdString();
}
