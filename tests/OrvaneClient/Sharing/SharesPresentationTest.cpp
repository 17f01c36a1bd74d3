/*
 * Checks how a note's shares and the sharing policy become the state of a sharing panel, and how
 * an expiry chosen there becomes the text that is sent. The builders in the anonymous namespace
 * make small shares, targets and policies, so that a table row states little more than the values
 * it depends on. Most tests walk an array of cases under SCOPED_TRACE, which puts the row's name
 * or input into a failure. Tests on dates pass the current time in, and those whose results hang
 * on local time also fix the time zone. The last test covers the icons of a session list row.
 */
#include "OrvaneClient/Sharing/SharesPresentation.h"
#include "OrvaneClient/Sharing/SessionSharePresentation.h"

#include "../Wire/WireFixture.h"
#include "support/ScopedTimeZone.h"

#include <gtest/gtest.h>

#include <array>

using namespace orvane;
using namespace Qt::StringLiterals;

namespace {

using Permission = SharesPresentation::SharePermission;
using Expiry = SharesPresentation::ShareExpiry;
using PersonRow = SharesPresentation::PersonRow;

// The target id is derived from the share's own id: share "1" points at "target-1". The test on
// pickable targets spells its ids that way to get a match, so the prefix must not change in one
// place alone.
NoteShare share(const QString& id, ShareTargetType type, std::optional<QString> name = std::nullopt,
                std::optional<QString> permission = std::nullopt)
{
    NoteShare s;
    s.id = id;
    s.targetType = type;
    s.targetID = u"target-"_s + id;
    s.targetName = std::move(name);
    // Assigned only when given, so that a share without a permission keeps what a
    // default-constructed NoteShare holds. The panel test expects such a share to read as
    // viewNote.
    if (permission)
        s.permission = *permission;
    return s;
}

// A public link points at nobody, so the target id that share() filled in is taken out again.
// Token and expiry are optional because the cases cover links that lack one or the other.
NoteShare publicShare(const QString& id, std::optional<QString> token, std::optional<QString> expiresAt)
{
    NoteShare s = share(id, ShareTargetType::publicLink);
    s.targetID.reset();
    s.token = std::move(token);
    s.expiresAt = std::move(expiresAt);
    return s;
}

// The members are filled by position, so the parameter order has to follow SharingPolicy's
// declaration. The permission text is fixed, as the panel state is expected not to depend on it.
SharingPolicy policy(bool publicLinks, bool externalEmail, bool internal)
{
    return {publicLinks, externalEmail, internal, u"view_note"_s};
}

// Unlike share(), the id is used as given. A target therefore matches a share only if the caller
// writes the "target-" prefix itself.
ShareTarget target(ShareTargetType type, const QString& id)
{
    return {type, id, u"Name "_s + id, std::nullopt};
}

// Instants are built in UTC, so they mean the same moment whatever local zone a test has set.
QDateTime utc(int y, int mo, int d, int h, int mi, int s = 0, int ms = 0)
{
    return QDateTime(QDate(y, mo, d), QTime(h, mi, s, ms), Qt::UTC);
}

// Qt::ISODate writes whole seconds, so milliseconds are dropped here. A UTC time ends in "Z",
// which gives the text the zone that parseDate requires.
QString stamp(const QDateTime& at)
{
    return at.toUTC().toString(Qt::ISODate);
}

const QUrl frontend(u"https://app.orvane.example"_s);

} // namespace

TEST(SharesPresentation, PanelStateFromSharesAndPolicy)
{
    const NoteShare firstPublic = publicShare(u"p1"_s, u"tok1"_s, u"2025-04-01T10:00:00Z"_s);
    const NoteShare secondPublic = publicShare(u"p2"_s, u"tok2"_s, std::nullopt);
    // The fraction of a second is there to show that the expiry reaches the panel state as the
    // very text received, not parsed and written anew.
    const NoteShare tokenless = publicShare(u"p3"_s, std::nullopt, u"2025-04-01T10:00:00.250Z"_s);
    const NoteShare org = share(u"o1"_s, ShareTargetType::organisation, std::nullopt, u"full_access"_s);
    const NoteShare orgWithoutPermission = share(u"o2"_s, ShareTargetType::organisation);
    // The spaces around the name must be gone in groupRow, which expects "Salg" and the single
    // initial "S".
    const NoteShare group = share(u"g"_s, ShareTargetType::group, u"  Salg  "_s, u"view_sources"_s);
    const NoteShare user = share(u"u"_s, ShareTargetType::user, u"kari nordmann"_s);
    const NoteShare email = share(u"e"_s, ShareTargetType::email, u"ola@ekstern.example"_s);
    const NoteShare unknown = share(u"x"_s, ShareTargetType::unknownWith(u"team"_s), u"Team"_s);

    const PersonRow groupRow{u"g"_s, u"Salg"_s, u"S"_s, true, Permission::viewSources};
    // The user share carries no permission text, yet its row is expected to read viewNote.
    const PersonRow userRow{u"u"_s, u"kari nordmann"_s, u"KN"_s, false, Permission::viewNote};

    struct Case {
        const char* name;
        QList<NoteShare> shares;
        std::optional<SharingPolicy> policy;
        // The values are given by position: public share id, its link, its expiry text,
        // organisation share id, its permission, the people, then whether public links and
        // internal sharing are allowed.
        SharesPresentation::PanelState expected;
    };
    // In the third case p1 comes before p2 and o1 before o2 in the list, so p1 and o1 are taken
    // and the later ones ignored. The group stands before the user and stays there. The forbidding
    // policy only turns the two closing flags to false, and existing shares remain visible so that
    // they can still be seen in the panel.
    const std::array cases{
        Case{"no shares and no policy: both allowed",
             {},
             std::nullopt,
             {std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt, {}, true, true}},
        Case{"everything allowed",
             {},
             policy(true, true, true),
             {std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt, {}, true, true}},
        Case{"the first public and organisation shares count; people in list order, no e-mail or unknown share",
             {unknown, group, firstPublic, org, user, secondPublic, email, orgWithoutPermission},
             policy(true, false, true),
             {u"p1"_s,
              QUrl(u"https://app.orvane.example/s/tok1"_s),
              u"2025-04-01T10:00:00Z"_s,
              u"o1"_s,
              Permission::fullAccess,
              {groupRow, userRow},
              true,
              true}},
        Case{"a public share without a token has no link",
             {tokenless, orgWithoutPermission},
             policy(true, true, true),
             {u"p3"_s, std::nullopt, u"2025-04-01T10:00:00.250Z"_s, u"o2"_s, Permission::viewNote, {}, true, true}},
        Case{"a policy that forbids everything still shows what exists",
             {firstPublic, org, email},
             policy(false, false, false),
             {u"p1"_s,
              QUrl(u"https://app.orvane.example/s/tok1"_s),
              u"2025-04-01T10:00:00Z"_s,
              u"o1"_s,
              Permission::fullAccess,
              {},
              false,
              false}},
        Case{"an existing link without a policy",
             {firstPublic},
             std::nullopt,
             {u"p1"_s,
              QUrl(u"https://app.orvane.example/s/tok1"_s),
              u"2025-04-01T10:00:00Z"_s,
              std::nullopt,
              std::nullopt,
              {},
              true,
              true}},
        Case{"only the policy's two switches are read",
             {},
             SharingPolicy{false, true, true, u"full_access"_s},
             {std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt, {}, false, true}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto state = SharesPresentation::panelState(c.shares, c.policy, frontend);
        EXPECT_EQ(state, c.expected);
        // Compared on its own as well, so the people are checked whatever the state's own equality
        // covers, and a failure prints just the rows.
        EXPECT_EQ(state.people, c.expected.people);
        // Must agree with the id even under a policy that forbids internal sharing, where an
        // organisation share may still exist.
        EXPECT_EQ(state.hasOrgShare(), c.expected.orgShareID.has_value());
    }
}

// Permission texts are matched exactly, letter case included. Any other text, or none, falls back
// to viewNote, so an unknown permission from the server does not read as wider access.
TEST(SharesPresentation, PermissionsAndTheirLabels)
{
    struct Case {
        std::optional<QString> raw;
        Permission permission;
        // Tells a match from the fallback: "view_note" and "edit" both give viewNote, but only the
        // first is found by permissionFromRawValue.
        bool isWireText;
    };
    const std::array cases{
        Case{u"view_note"_s, Permission::viewNote, true},     Case{u"view_sources"_s, Permission::viewSources, true},
        Case{u"full_access"_s, Permission::fullAccess, true}, Case{u"FULL_ACCESS"_s, Permission::viewNote, false},
        Case{u"edit"_s, Permission::viewNote, false},         Case{std::nullopt, Permission::viewNote, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.raw.value_or(u"<none>"_s).toStdString());
        EXPECT_EQ(SharesPresentation::sharePermission(c.raw), c.permission);
        // An absent text is passed as a null string, which must not count as a permission either.
        EXPECT_EQ(SharesPresentation::permissionFromRawValue(c.raw.value_or(QString())).has_value(), c.isWireText);
    }
    // Joining label and raw text into one list pins order, number and wording in a single
    // comparison. A permission added to allPermissions() fails here until its label is listed.
    QStringList labels;
    for (const Permission p : SharesPresentation::allPermissions())
        labels << SharesPresentation::label(p) + u"="_s + SharesPresentation::rawValue(p);
    EXPECT_EQ(labels, (QStringList{u"Se notat=view_note"_s, u"Se kilder=view_sources"_s, u"Full tilgang=full_access"_s}));

    QStringList choices;
    // These raw texts name the choice only. What a share carries as its expiry is a point in time,
    // worked out by expiresAtString.
    for (const Expiry e : SharesPresentation::expiryChoices())
        choices << SharesPresentation::label(e) + u"="_s + SharesPresentation::rawValue(e);
    EXPECT_EQ(choices, (QStringList{u"Aldri=never"_s, u"7 dager=sevenDays"_s, u"30 dager=thirtyDays"_s}));
}

// The name is shown trimmed, and the initials are the first character of the first and the last
// word, upper-cased. With nothing left after trimming, the row shows "Ukjent" and "?".
TEST(SharesPresentation, PersonRowsAndInitials)
{
    struct Case {
        const char* name;
        std::optional<QString> targetName;
        QString shownName;
        QString initials;
    };
    // Trimming takes spaces and tabs but not line breaks. Spaces inside a name stay in the shown
    // name, while the empty pieces between them are skipped for the initials, so "Per    Hansen"
    // gives "PH". A character is what a reader sees as one: the flag is two code points and four
    // UTF-16 units, and taking a single QChar would cut it apart. Upper-casing can lengthen the
    // text, as "ß" becomes "SS", so initials may not be assumed to be two characters at most.
    const std::array cases{
        Case{"two words with spaces around", u"  kari nordmann \t"_s, u"kari nordmann"_s, u"KN"_s},
        Case{"one lower-case word", u"ola"_s, u"ola"_s, u"O"_s},
        Case{"three words: first and last", u"Anne Marie Berg"_s, u"Anne Marie Berg"_s, u"AB"_s},
        Case{"several spaces between", u"Per    Hansen"_s, u"Per    Hansen"_s, u"PH"_s},
        Case{"only spaces", u"   "_s, u"Ukjent"_s, u"?"_s},
        Case{"no name", std::nullopt, u"Ukjent"_s, u"?"_s},
        Case{"a line break is not trimmed, and is the first character", u"\nOla"_s, u"\nOla"_s, u"\n"_s},
        Case{"a decomposed letter is one character", u"A\u030Ase \u00F8ye"_s, u"A\u030Ase \u00F8ye"_s, u"A\u030A\u00D8"_s},
        Case{"ß upper-cases to two letters", u"ßtraße"_s, u"ßtraße"_s, u"SS"_s},
        Case{"a flag is one character", u"\U0001F1F3\U0001F1F4 Norge"_s, u"\U0001F1F3\U0001F1F4 Norge"_s,
             u"\U0001F1F3\U0001F1F4N"_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const PersonRow row = SharesPresentation::personRow(share(u"s"_s, ShareTargetType::user, c.targetName));
        EXPECT_EQ(row.name, c.shownName);
        EXPECT_EQ(row.initials, c.initials);
        // The share is of type user; the row of a group share is expected to say true in the panel
        // test.
        EXPECT_FALSE(row.isGroup);
    }
    // Only U+0020 separates words.
    EXPECT_EQ(SharesPresentation::initials(u"Kari\u00A0Nordmann"_s), u"K"_s);
    // A null string takes the same way out as a name of spaces, without any word to read a
    // character from.
    EXPECT_EQ(SharesPresentation::initials(QString()), u"?"_s);
}

// The link keeps the base's own path, joins it with exactly one slash and adds "s" and the token.
// The token is escaped so that it cannot open a new path segment, a query or a fragment.
TEST(SharesPresentation, PublicLinkIsTheFrontEndWithSAndTheTokenAsOneSegment)
{
    struct Case {
        const char* base;
        QString token;
        const char* link;
    };
    // For the token "a/b?c#d" the slash becomes %2F, the question mark %3F and the hash %23.
    // Unescaped, the same token would read as the path /s/a/b with the query "c" and the fragment
    // "d". The second case has a trailing slash on the base, which must not give "//s".
    const std::array cases{
        Case{"https://app.orvane.example", u"abc123"_s, "https://app.orvane.example/s/abc123"},
        Case{"https://app.orvane.example/", u"abc123"_s, "https://app.orvane.example/s/abc123"},
        Case{"https://app.orvane.example/web", u"abc"_s, "https://app.orvane.example/web/s/abc"},
        Case{"http://localhost:5173", u"a/b?c#d"_s, "http://localhost:5173/s/a%2Fb%3Fc%23d"},
        Case{"https://app.orvane.example", u"a b"_s, "https://app.orvane.example/s/a%20b"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.base);
        const QUrl link = SharesPresentation::publicLinkURL(QUrl(QString::fromLatin1(c.base)), c.token);
        // The fully encoded form is asked for because the default form of toString may decode
        // escapes such as %20, and the escapes are what is being checked.
        EXPECT_EQ(link.toString(QUrl::FullyEncoded), QString::fromLatin1(c.link));
        // Confirms that a token full of separators leaves the host alone.
        EXPECT_EQ(link.host(), QUrl(QString::fromLatin1(c.base)).host());
    }
}

// The time left is rounded to whole days: up to 8 days reads as sevenDays, 9 to 31 as thirtyDays,
// and more as never. A moment already past reads as sevenDays, so an expired link is not shown as
// one without an end. A missing or unreadable text reads as never.
TEST(SharesPresentation, AnExistingExpiryReadsAsTheNearestChoiceAPastOneAsSevenDays)
{
    const test::ScopedTimeZone zone("Europe/Oslo");
    // 10:15 in Oslo, three days before the change to summer time.
    const QDateTime now = utc(2025, 3, 27, 9, 15);
    // Days here are spans of 86,400,000 milliseconds, not calendar days, so the clock change does
    // not shift them. 8.4 days is 725,760 seconds, or 8 days, 9 hours and 36 minutes after now.
    const auto ahead = [&](double days) { return stamp(now.addMSecs(static_cast<qint64>(days * 86'400'000.0))); };
    struct Case {
        const char* name;
        std::optional<QString> expiresAt;
        Expiry expiry;
    };
    // The rows at 8.4 and 8.5 days, and at 31.4 and 31.6, sit on either side of the limits. The
    // case with an offset is 10:15 UTC on 25 April, 29 days and 1 hour after now, so it rounds to
    // 29 and reads as thirtyDays. Taking its clock time without the offset would still give that
    // answer, which is why parseDate is checked directly below.
    const std::array cases{
        Case{"no expiry", std::nullopt, Expiry::never},
        Case{"unreadable", u"next week"_s, Expiry::never},
        Case{"a date alone is no internet date-time", u"2025-04-03"_s, Expiry::never},
        Case{"without a zone", u"2025-04-03T10:00:00"_s, Expiry::never},
        Case{"7 days and 1 hour", ahead(7 + 1.0 / 24), Expiry::sevenDays},
        Case{"8.4 days rounds to 8", ahead(8.4), Expiry::sevenDays},
        Case{"8.5 days rounds away to 9", ahead(8.5), Expiry::thirtyDays},
        Case{"8.6 days", ahead(8.6), Expiry::thirtyDays},
        Case{"31.4 days", ahead(31.4), Expiry::thirtyDays},
        Case{"31.6 days", ahead(31.6), Expiry::never},
        Case{"one second left", ahead(1.0 / 86400), Expiry::sevenDays},
        Case{"expiring this very moment", stamp(now), Expiry::sevenDays},
        Case{"yesterday", ahead(-1), Expiry::sevenDays},
        Case{"a year ago", ahead(-365), Expiry::sevenDays},
        Case{"fractional seconds", u"2025-04-03T09:15:00.123456Z"_s, Expiry::sevenDays},
        Case{"an offset", u"2025-04-25T12:15:00+02:00"_s, Expiry::thirtyDays},
        Case{"an impossible day", u"2025-02-30T10:00:00Z"_s, Expiry::never},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(SharesPresentation::expiry(c.expiresAt, now), c.expiry);
    }
    // One fractional digit counts as tenths: .5 is 500 milliseconds, not 5.
    EXPECT_EQ(SharesPresentation::parseDate(u"2025-04-03T09:15:00.5Z"_s), utc(2025, 4, 3, 9, 15, 0, 500));
    EXPECT_EQ(SharesPresentation::parseDate(u"2025-04-03T11:15:00+02:00"_s), utc(2025, 4, 3, 9, 15));
    // Seconds are required even where the zone is given.
    EXPECT_FALSE(SharesPresentation::parseDate(u"2025-04-03T09:15Z"_s).has_value());
}

// The chosen days are added to the local date and the clock time is kept; the result is then
// written in UTC with whole seconds. Adding a fixed number of hours instead would be off by one
// hour across a clock change.
TEST(SharesPresentation, AChosenExpiryIsCalendarDaysAheadAtTheSameClockTime)
{
    struct Case {
        const char* name;
        const char* zone;
        Expiry choice;
        QDateTime now;
        std::optional<QString> sent;
    };
    // On 27 March 09:15 UTC is 10:15 in Oslo; on 3 April 10:15 is 08:15 UTC, so these 7 days last
    // an hour less than 168. The autumn case gains an hour the same way. In the skipped-time case,
    // 23 March 01:30 UTC is 02:30 in Oslo, a time that does not exist on 30 March; it moves to
    // 03:30 summer time, which is 01:30 UTC.
    const std::array cases{
        Case{"never sends nothing", "Europe/Oslo", Expiry::never, utc(2025, 3, 27, 9, 15), std::nullopt},
        Case{"7 days over the spring change keeps 10:15", "Europe/Oslo", Expiry::sevenDays, utc(2025, 3, 27, 9, 15),
             u"2025-04-03T08:15:00Z"_s},
        Case{"30 days over the autumn change keeps 10:15", "Europe/Oslo", Expiry::thirtyDays, utc(2025, 10, 20, 8, 15),
             u"2025-11-19T09:15:00Z"_s},
        Case{"fractions of a second are not written", "Europe/Oslo", Expiry::sevenDays, utc(2025, 6, 2, 8, 15, 42, 987),
             u"2025-06-09T08:15:42Z"_s},
        Case{"a clock time the change skips moves on by the hour skipped", "Europe/Oslo", Expiry::sevenDays,
             utc(2025, 3, 23, 1, 30), u"2025-03-30T01:30:00Z"_s},
        Case{"New York's own change", "America/New_York", Expiry::sevenDays, utc(2025, 3, 5, 15, 15), u"2025-03-12T14:15:00Z"_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Set inside the loop and before the call, because the local date and clock time are
        // worked out there, in the zone of this case.
        const test::ScopedTimeZone zone(c.zone);
        EXPECT_EQ(SharesPresentation::expiresAtString(c.choice, c.now), c.sent);
    }
}

// Writes an expiry and reads it back at later times. Only the end is stored, not the choice, so a
// 30-day link comes to read as sevenDays once about 8 days are left.
TEST(SharesPresentation, ALinkReadsItsChoiceUntilTheLastDaysAndSevenDaysAfterItEnds)
{
    const test::ScopedTimeZone zone("Europe/Oslo");
    const QDateTime setAt = utc(2025, 3, 20, 9, 15);
    struct Case {
        const char* name;
        Expiry choice;
        double daysLater;
        Expiry shown;
    };
    // Thirty days from 20 March 10:15 in Oslo end on 19 April at 08:15 UTC, which is 29 days and
    // 23 hours because of the spring change. After 20.9 days about 9.06 are left, which rounds to
    // 9; after 22 days about 7.96, which rounds to 8. The two small fractions in the fourth row
    // take off that hour and one minute more.
    const std::array cases{
        Case{"30 days, right after the change", Expiry::thirtyDays, 0, Expiry::thirtyDays},
        Case{"30 days, 9 days left", Expiry::thirtyDays, 20.9, Expiry::thirtyDays},
        Case{"30 days, 8 days left", Expiry::thirtyDays, 22, Expiry::sevenDays},
        Case{"30 days, a minute before the end", Expiry::thirtyDays, 30 - 1.0 / 24 - 1.0 / 1440, Expiry::sevenDays},
        Case{"30 days, after the end", Expiry::thirtyDays, 30, Expiry::sevenDays},
        Case{"7 days, right after the change", Expiry::sevenDays, 0, Expiry::sevenDays},
        Case{"7 days, a day later", Expiry::sevenDays, 1, Expiry::sevenDays},
        Case{"7 days, long after", Expiry::sevenDays, 40, Expiry::sevenDays},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto sent = SharesPresentation::expiresAtString(c.choice, setAt);
        const QDateTime later = setAt.addMSecs(static_cast<qint64>(c.daysLater * 86'400'000.0));
        EXPECT_EQ(SharesPresentation::expiry(sent, later), c.shown);
    }
}

// Targets already shared with are found by their target id, and the others keep their order.
// E-mail and unknown types stay on offer although the panel lists no people of those types.
TEST(SharesPresentation, PickableTargetsLeaveOutOnlyTheOrganisationAndThoseSharedWith)
{
    // The public share has no target id, and must leave out nothing for that reason.
    const QList<NoteShare> shares{share(u"1"_s, ShareTargetType::user), publicShare(u"p"_s, u"t"_s, std::nullopt),
                                  share(u"g2"_s, ShareTargetType::group)};
    // "target-1" and "target-g2" belong to the shares "1" and "g2" above, so these two drop out
    // together with the organisation. Four of the seven remain.
    const QList<ShareTarget> found{
        target(ShareTargetType::organisation, u"org"_s), target(ShareTargetType::user, u"target-1"_s),
        target(ShareTargetType::user, u"u2"_s),          target(ShareTargetType::email, u"ola@ekstern.example"_s),
        target(ShareTargetType::group, u"g1"_s),         target(ShareTargetType::group, u"target-g2"_s),
        target(ShareTargetType::unknownWith(u"team"_s), u"t1"_s)};
    QStringList offered;
    for (const ShareTarget& t : SharesPresentation::pickableTargets(found, shares))
        offered << t.id;
    EXPECT_EQ(offered, (QStringList{u"u2"_s, u"ola@ekstern.example"_s, u"g1"_s, u"t1"_s}));
    EXPECT_TRUE(SharesPresentation::pickableTargets({}, shares).isEmpty());
}

// The icons follow from two flags of the list item. Where both are set the globe stands before the
// people, so the list order is part of what is checked.
TEST(SessionSharePresentation, ThePublicIconComesFirst)
{
    using Indicator = SessionSharePresentation::Indicator;
    const Indicator globe{u"globe"_s, u"Offentlig lenke"_s};
    const Indicator people{u"person.2"_s, u"Delt internt"_s};
    struct Case {
        bool isPublic;
        bool isSharedInternally;
        QList<Indicator> indicators;
    };
    const std::array cases{
        Case{false, false, {}},
        Case{true, false, {globe}},
        Case{false, true, {people}},
        Case{true, true, {globe, people}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.isPublic << c.isSharedInternally);
        SessionListItem item;
        item.isPublic = c.isPublic;
        item.isSharedInternally = c.isSharedInternally;
        EXPECT_EQ(SessionSharePresentation::indicators(item), c.indicators);
    }
}
