/*
 * Checks three things that build on each other: the choice of one organisation from a list and an
 * optional remembered id, the rows for switching between organisations, and the locale-aware
 * comparison of names. Three shared constants serve as input for the first two. The switch tests
 * expect rows ordered by name without regard to case, with equal names left as they came in. The
 * last test exercises the comparison alone, with fixed locales.
 */
#include "OrvaneClient/Organisations/OrganisationRouting.h"
#include "OrvaneClient/Organisations/OrganisationSwitch.h"
#include "OrvaneClient/Presentation/LocalizedComparison.h"

#include <QStringList>

#include <gtest/gtest.h>

#include <array>

using namespace orvane;
using namespace Qt::StringLiterals;

namespace {

// The slug is built from the id, so organisations with different ids differ there too: id "o-1"
// gives "slug-o-1".
Organisation org(const QString& id, const QString& name)
{
    return Organisation{id, name, u"slug-"_s + id, u"member"_s};
}

// These three are in alphabetical order, so a case that needs unsorted input has to reorder them,
// as the one with polar before acme does.
const Organisation acme = org(u"o-1"_s, u"Acme"_s);
const Organisation fjord = org(u"o-2"_s, u"Fjord"_s);
const Organisation polar = org(u"o-3"_s, u"Polar"_s);

} // namespace

TEST(OrganisationRouting, RemembersTakesTheOnlyOneOrLetsTheUserPick)
{
    struct Case {
        const char* name;
        QList<Organisation> orgs;
        std::optional<QString> rememberedID;
        OrganisationResolution expected;
    };
    // Shares its id with fjord but differs in the other fields. The case that uses it expects the
    // earlier list entry to be taken.
    const Organisation fjordTwin{u"o-2"_s, u"Fjord (kopi)"_s, std::nullopt, std::nullopt};
    // An empty list gives no access whatever is remembered, and a single organisation is taken
    // even when another id is remembered. With several, only a matching id avoids the pick. The
    // list to pick from keeps its given order: polar, acme is not sorted here.
    const std::array cases{
        Case{"no organisations", {}, std::nullopt, OrganisationResolution::noAccess()},
        Case{"no organisations, something remembered", {}, u"o-1"_s, OrganisationResolution::noAccess()},
        Case{"remembered is the second", {acme, fjord, polar}, u"o-2"_s, OrganisationResolution::activate(fjord)},
        Case{"remembered matches none", {acme, fjord, polar}, u"o-9"_s, OrganisationResolution::pick({acme, fjord, polar})},
        Case{"nothing remembered", {polar, acme}, std::nullopt, OrganisationResolution::pick({polar, acme})},
        Case{"only one, another remembered", {acme}, u"o-9"_s, OrganisationResolution::activate(acme)},
        Case{"only one, nothing remembered", {acme}, std::nullopt, OrganisationResolution::activate(acme)},
        Case{"two with the remembered id", {fjord, fjordTwin}, u"o-2"_s, OrganisationResolution::activate(fjord)},
        // Ids compare as exact texts.
        Case{"remembered differs in case", {acme, fjord}, u"O-2"_s, OrganisationResolution::pick({acme, fjord})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The comparison is reduced to a bool, so a failure shows the case name from the trace but
        // not the two values.
        EXPECT_TRUE(OrganisationRouting::resolve(c.orgs, c.rememberedID) == c.expected);
    }
}

TEST(OrganisationSwitch, SortsByNameIgnoringCaseAndMarksTheActiveRow)
{
    // With none or one there are no rows at all, not even a marked row for the active
    // organisation.
    EXPECT_TRUE(OrganisationSwitch::options({}, std::nullopt).isEmpty());
    EXPECT_TRUE(OrganisationSwitch::options({acme}, u"o-1"_s).isEmpty());

    const Organisation beta = org(u"b"_s, u"beta"_s);
    const Organisation upperAlpha = org(u"A1"_s, u"Alpha"_s);
    const Organisation lowerAlpha = org(u"a2"_s, u"alpha"_s);
    // The result depends on a stable sort. One that may swap equal elements could pass with one
    // input order and fail with another, hence the second call with alpha first.
    const QList<OrganisationSwitch::Option> rows = OrganisationSwitch::options({beta, upperAlpha, lowerAlpha}, u"a2"_s);
    // Alpha and alpha compare equal and keep their given order.
    const QList<OrganisationSwitch::Option> expected{{upperAlpha, false}, {lowerAlpha, true}, {beta, false}};
    EXPECT_TRUE(rows == expected);

    // Swapped input keeps the swapped order of the equal names.
    const QList<OrganisationSwitch::Option> swapped = OrganisationSwitch::options({lowerAlpha, beta, upperAlpha}, std::nullopt);
    // Must stop the test on a wrong size, because the index accesses that follow would run past
    // the end of a shorter list.
    ASSERT_EQ(swapped.size(), 3);
    EXPECT_EQ(swapped[0].organisation, lowerAlpha);
    EXPECT_EQ(swapped[1].organisation, upperAlpha);
    EXPECT_EQ(swapped[2].organisation, beta);
    for (const auto& row : swapped)
        EXPECT_FALSE(row.isActive);

    // An active id outside the list marks nothing.
    for (const auto& row : OrganisationSwitch::options({acme, fjord, polar}, u"elsewhere"_s))
        EXPECT_FALSE(row.isActive);
}

TEST(OrganisationSwitch, ComparesNamesInTheLocaleNotByCodePoint)
{
    // By code point "Zeta" would lead (Z before lower case) and "Éclair"
    // would trail (É after every ASCII letter).
    const QList<Organisation> orgs{org(u"f"_s, u"Fjord"_s), org(u"e1"_s, u"Éclair"_s), org(u"z"_s, u"Zeta"_s),
                                   org(u"e2"_s, u"eng"_s)};
    QStringList names;
    for (const auto& row : OrganisationSwitch::options(orgs, std::nullopt))
        names << row.organisation.name;
    // É sorts as a kind of e, so the second letter decides between the first two names: c comes
    // before n, which puts Éclair ahead of eng.
    EXPECT_EQ(names, (QStringList{u"Éclair"_s, u"eng"_s, u"Fjord"_s, u"Zeta"_s}));
}

TEST(LocalizedComparison, FollowsTheAlphabetOfTheLocale)
{
    // Norwegian puts Å after Z; the root order files it with the A's.
    const LocalizedComparison norwegian(QLocale(QLocale::NorwegianBokmal, QLocale::Norway));
    const LocalizedComparison root(QLocale::c());
    // The result is read like that of strcmp: its sign gives the order and zero means equal.
    EXPECT_GT(norwegian.compareCaseInsensitive(u"Åsgard"_s, u"Zeta"_s), 0);
    EXPECT_LT(root.compareCaseInsensitive(u"Åsgard"_s, u"Zeta"_s), 0);
    EXPECT_EQ(norwegian.compareCaseInsensitive(u"ØST"_s, u"øst"_s), 0);
    // Ignoring case does not mean ignoring accents. Ø and ø are equal, but É and e still differ.
    EXPECT_NE(root.compareCaseInsensitive(u"Éclair"_s, u"eclair"_s), 0);
}
