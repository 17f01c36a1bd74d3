/*
 * Checks the version texts shown to users and the parsing and ordering of version numbers.
 * AppVersion is tested through functions that take the raw parts, so missing parts can be tried,
 * and then against the values of the running build. SemanticVersion is tested by tables: one fixes
 * which texts parse, and two others compare parsed versions with each other.
 */
#include "OrvaneClient/Config/AppVersion.h"
#include "OrvaneClient/Config/SemanticVersion.h"

#include <gtest/gtest.h>

#include <array>

using namespace Qt::StringLiterals;

using namespace orvane;

TEST(AppVersion, TextsFallBackToAQuestionMark)
{
    // Each missing part is replaced by its own question mark, so a known version is still shown
    // when the build number is absent.
    EXPECT_EQ(AppVersion::fullVersionFrom(QStringLiteral("1.4.0"), QStringLiteral("212")), QStringLiteral("1.4.0 (build 212)"));
    EXPECT_EQ(AppVersion::fullVersionFrom(QStringLiteral("1.4.0"), std::nullopt), QStringLiteral("1.4.0 (build ?)"));
    EXPECT_EQ(AppVersion::fullVersionFrom(std::nullopt, std::nullopt), QStringLiteral("? (build ?)"));
    EXPECT_EQ(AppVersion::shortVersionFrom(std::nullopt), QStringLiteral("?"));
    // Compared with the other getters and not with fixed text, so these checks survive a new
    // release number.
    EXPECT_EQ(AppVersion::prefixedShortVersion(), QLatin1Char('v') + AppVersion::shortVersion());
    EXPECT_EQ(AppVersion::fullVersion(),
              AppVersion::shortVersion() + QStringLiteral(" (build ") + AppVersion::buildNumber() + QLatin1Char(')'));
    // The build's own version has to parse, because the version gate lets an unreadable installed
    // version through unless an override argument blocks it, which it cannot do either.
    EXPECT_TRUE(SemanticVersion::parse(AppVersion::shortVersion()).has_value());
}

TEST(SemanticVersion, ParsesByItsRules)
{
    struct Case {
        const char* text;
        std::optional<SemanticVersion> expected;
    };
    // Wraps the expected version in an optional, so a row can hold either a version or
    // std::nullopt.
    const auto v = [](qint64 a, qint64 b, qint64 c, QStringList pre = {}) {
        return std::optional<SemanticVersion>(SemanticVersion{a, b, c, std::move(pre)});
    };
    // A space ends the version but a tab does not, so the row with the tab fails. A plus sign cuts
    // off the build part. Empty pieces between dots or dashes are skipped: "-1.4.0-rc" still gives
    // 1.4.0 with rc. Later dashes belong to the prerelease, so "rc-1" stays one identifier.
    // Exactly three numbers are required, and each must fit in 64 signed bits: 9223372036854775807
    // parses and one more does not.
    const std::array cases{
        Case{"1.4.0", v(1, 4, 0)},
        Case{"01.02.03", v(1, 2, 3)},
        Case{"  1.4.0 (build 7)", v(1, 4, 0)},
        Case{"1..4.0", v(1, 4, 0)},
        Case{".1.4.0.", v(1, 4, 0)},
        Case{"1.4.0+exp.sha", v(1, 4, 0)},
        Case{"1.4.0-beta.2+exp", v(1, 4, 0, {u"beta"_s, u"2"_s})},
        Case{"1.4.0-beta..2", v(1, 4, 0, {u"beta"_s, u"2"_s})},
        Case{"1.4.0-rc-1", v(1, 4, 0, {u"rc-1"_s})},
        Case{"1.4.0-", v(1, 4, 0)},
        Case{"-1.4.0-rc", v(1, 4, 0, {u"rc"_s})},
        Case{"1.4.0\t(build 7)", std::nullopt},
        Case{"1.4", std::nullopt},
        Case{"1.4.0.1", std::nullopt},
        Case{"?", std::nullopt},
        Case{"", std::nullopt},
        Case{"   ", std::nullopt},
        Case{"---", std::nullopt},
        Case{"v1.4.0", std::nullopt},
        Case{"1.4.x", std::nullopt},
        Case{"1.+4.0", std::nullopt},
        Case{"9223372036854775807.0.0", v(9223372036854775807LL, 0, 0)},
        Case{"9223372036854775808.0.0", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(SemanticVersion::parse(QString::fromUtf8(c.text)), c.expected);
    }
}

TEST(SemanticVersion, OrdersPrereleasesBeforeReleasesAndNumbersBeforeWords)
{
    // Listed from oldest to newest, so the position in the array is the expected order. It has
    // beta.2 before beta.11, which plain text order would reverse, and 1.4.1 before 1.10.0.
    const std::array chain{"1.4.0-alpha",  "1.4.0-alpha.1", "1.4.0-alpha.beta", "1.4.0-beta",
                           "1.4.0-beta.2", "1.4.0-beta.11", "1.4.0-rc.1",       "1.4.0",
                           "1.4.1",        "1.10.0"};
    // Both loops run over the full chain, so each pair is compared in both directions and each
    // version with itself.
    for (std::size_t i = 0; i < chain.size(); ++i) {
        for (std::size_t j = 0; j < chain.size(); ++j) {
            SCOPED_TRACE(std::string(chain[i]) + " vs " + chain[j]);
            // The result is dereferenced unchecked, so texts in these tables must parse.
            const auto a = *SemanticVersion::parse(QString::fromUtf8(chain[i]));
            const auto b = *SemanticVersion::parse(QString::fromUtf8(chain[j]));
            EXPECT_EQ(a < b, i < j);
            EXPECT_EQ(a == b, i == j);
            EXPECT_EQ(a <= b, i <= j);
            EXPECT_EQ(a > b, i > j);
            EXPECT_EQ(a >= b, i >= j);
        }
    }

    // Less, greater and equal are separate flags because two versions can be none of the three.
    struct Case {
        const char* a;
        const char* b;
        bool less;
        bool greater;
        bool equal;
    };
    // Identifiers 01 and 1 have the same numeric value but different text, so neither is less and
    // they are not equal. "--5" leaves the identifier -5, which ranks as a number below 3, while
    // 7a is a word and comes after the number 8. Capitals sort before small letters, and build
    // parts do not count.
    const std::array cases{
        Case{"1.4.0-01", "1.4.0-1", false, false, false},      Case{"1.4.0-7", "1.4.0-x", true, false, false},
        Case{"1.4.0--5", "1.4.0-3", true, false, false},       Case{"1.4.0-7a", "1.4.0-8", false, true, false},
        Case{"1.4.0-Beta", "1.4.0-alpha", true, false, false}, Case{"1.4.0+a", "1.4.0+b", false, false, true},
        Case{"2.0.0", "10.0.0", true, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.a) + " vs " + c.b);
        const auto a = *SemanticVersion::parse(QString::fromUtf8(c.a));
        const auto b = *SemanticVersion::parse(QString::fromUtf8(c.b));
        EXPECT_EQ(a < b, c.less);
        EXPECT_EQ(b < a, c.greater);
        EXPECT_EQ(a == b, c.equal);
    }
}
