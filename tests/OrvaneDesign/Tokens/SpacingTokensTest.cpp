/*
 * Finds spacing, margins, padding and radii that the QML sets to a plain number although a token
 * has that value. literalTokens() picks such properties out of one line, takes the number or both
 * branches of a choice, and keeps those equal to a step in the table for that kind of property.
 * One test pins this on sample lines, the other applies it to the lines readQmlSources() returns.
 * The tables hold the tokens' own constants, so a changed step changes what is reported.
 */
#include "OrvaneDesign/Tokens/OrvaneRadius.h"
#include "OrvaneDesign/Tokens/OrvaneSpacing.h"

#include "../QmlSources.h"

#include <QRegularExpression>

#include <gtest/gtest.h>

#include <array>

using namespace orvane;
using namespace Qt::StringLiterals;

namespace {

const std::array spacingSteps{OrvaneSpacing::xxSmall, OrvaneSpacing::xSmall, OrvaneSpacing::xSmallPlus,
                              OrvaneSpacing::small,   OrvaneSpacing::smallPlus, OrvaneSpacing::medium,
                              OrvaneSpacing::large,   OrvaneSpacing::xLarge, OrvaneSpacing::xxLarge,
                              OrvaneSpacing::xxxLarge};
// Kept apart from the spacing steps because the sets differ: 12 is a spacing step but no radius,
// and 14 is a radius but no spacing step.
const std::array radii{OrvaneRadius::xSmall, OrvaneRadius::small, OrvaneRadius::medium, OrvaneRadius::large,
                       OrvaneRadius::xLarge};

// The literal numbers a spacing, margin, padding or radius is set to in one
// line of QML: the whole value, or either value of a choice ("a ? 12 : 0").
// Each finding names the token it should be.
QStringList literalTokens(const QString& line)
{
    // Allows one prefix such as anchors. or Layout. and keeps it in the reported name. The value
    // stops before the ; so that the ; can open the next match on the line.
    static const QRegularExpression property(
        uR"((?:^|[{;])\s*((?:\w+\.)?\w*(?:[sS]pacing|[mM]argins?|[pP]adding|radius))\s*:\s*([^;}]+))"_s);
    // Anchored at both ends, so a sum or a product is not taken for a number.
    static const QRegularExpression literal(uR"(^-?\d+(?:\.\d+)?$)"_s);
    static const QRegularExpression choice(uR"(\?\s*(\S+)\s*:\s*(\S+)$)"_s);
    QStringList found;
    for (auto match = property.globalMatch(line); match.hasNext();) {
        const QRegularExpressionMatch m = match.next();
        const QString name = m.captured(1);
        const QString value = m.captured(2).trimmed();
        QStringList numbers;
        if (literal.match(value).hasMatch()) {
            numbers << value;
        } else if (const QRegularExpressionMatch branches = choice.match(value); branches.hasMatch()) {
            // Each branch is judged alone: root.open ? 12 : 0 gives 12 and 0, and only 12 equals a
            // step.
            for (const QString& branch : {branches.captured(1), branches.captured(2)})
                if (literal.match(branch).hasMatch())
                    numbers << branch;
        }
        const bool isRadius = name.endsWith(u"radius"_s);
        for (const QString& number : std::as_const(numbers)) {
            const qreal v = number.toDouble();
            // Compared exactly, as numbers and not as text, so 8.0 is found as well as 8.
            const bool isToken = isRadius ? std::find(radii.begin(), radii.end(), v) != radii.end()
                                          : std::find(spacingSteps.begin(), spacingSteps.end(), v) != spacingSteps.end();
            // A number between the steps has no token to replace it and is left alone.
            if (isToken)
                found << u"%1: %2"_s.arg(name, number);
        }
    }
    return found;
}

} // namespace

TEST(SpacingTokens, ALiteralEqualToASpacingStepOrRadiusIsFoundWhereverItIsSet)
{
    struct Case {
        QString line;
        QStringList found;
    };
    const std::array cases{
        Case{u"    spacing: 8"_s, {u"spacing: 8"_s}},
        Case{u"        anchors.leftMargin: 6"_s, {u"anchors.leftMargin: 6"_s}},
        Case{u"    Layout.topMargin: root.open ? 12 : 0"_s, {u"Layout.topMargin: 12"_s}},
        Case{u"    Rectangle { width: 4; radius: 4; topPadding: 10 }"_s, {u"radius: 4"_s, u"topPadding: 10"_s}},
        Case{u"    radius: 12"_s, {}},                          // no radius is 12
        Case{u"    spacing: 0"_s, {}},
        Case{u"    spacing: 3"_s, {}},                          // between the steps
        Case{u"    spacing: OrvaneSpacing.small"_s, {}},
        Case{u"    leftPadding: OrvaneSpacing.medium + 16"_s, {}}, // sums with sizes stay
        Case{u"    radius: height / 2"_s, {}},
        Case{u"    width: 8"_s, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line.toStdString());
        EXPECT_EQ(literalTokens(c.line), c.found);
    }
}

TEST(SpacingTokens, TheViewsSetSpacingMarginsPaddingAndRadiiThroughTheTokens)
{
    const test::QmlSources sources = test::readQmlSources();
    // Stops here, since a file that was not read could hide a literal.
    ASSERT_TRUE(sources.unreadable.isEmpty()) << sources.unreadable.join(u'\n').toStdString();
    QStringList findings;
    for (const test::QmlLine& line : sources.lines)
        for (const QString& found : literalTokens(line.text))
            findings << u"%1:%2 %3"_s.arg(line.file).arg(line.number).arg(found);
    // Guards against a scan that found hardly any files and so has nothing to report.
    EXPECT_GT(sources.files, 50);
    EXPECT_TRUE(findings.isEmpty()) << "use the design tokens:\n" << findings.join(u'\n').toStdString();
}
