// What the sign-in surfaces show and offer in each session phase.
#include "SignIn/SignInRules.h"

#include "OrvaneClient/Auth/AuthGate.h"
#include "OrvaneClient/Config/OrvaneBrand.h"

#include <gtest/gtest.h>

#include <array>
#include <optional>

using namespace orvane;
using namespace Qt::StringLiterals;

namespace {

// Shared inputs for the tests below. The organisations differ in which optional fields they fill:
// fjord has both, tromso one of them and bergen neither.
const UserProfile tester{u"user-1"_s, u"tester@orvane.example"_s, u"Test User"_s};
const Organisation fjord{u"o-a"_s, u"Fjordkontoret"_s, u"fjord"_s, u"admin"_s};
const Organisation bergen{u"o-b"_s, u"Bergen"_s, std::nullopt, std::nullopt};
const Organisation tromso{u"o-c"_s, u"Tromsø"_s, std::nullopt, u"member"_s};
// The list passed as the loaded organisations holds tromso alone, and no phase below lists tromso.
// A result of {tromso} therefore came from this argument, and {fjord, bergen} from the phase
// itself.
const QList<Organisation> loaded{tromso};
const QString brand = u"Orvane"_s;
// The text expected when a phase carries no message of its own, built from the brand above.
const QString fallback = u"Brukeren har ikke tilgang til Orvane."_s;

// One row of the table: a phase and what each rule must answer for it. The test runs the same five
// checks on each row, so a new phase needs a row rather than a new test.
struct PhaseCase {
    const char* name;
    SessionPhase phase;
    AuthGate::Surface surface;
    std::optional<QString> error;
    QString noAccessMessage;
    QList<Organisation> offered;
    // Whether choice() returns a value for an organisation picked in this phase.
    bool picks;
};

} // namespace

TEST(SignInRules, EachPhaseShowsItsSurfaceWithItsOwnPayload)
{
    // Worded differently from the fallback, so the no-access row shows that the phase's own
    // message is passed through and not rebuilt from the brand.
    const QString denied = u"Brukeren har ikke tilgang til Orvane ennå. Åpne webappen for invitasjon eller videre oppsett."_s;
    const std::array cases{
        PhaseCase{"signed out", SessionPhase::signedOut(), AuthGate::Surface::signIn, std::nullopt, fallback, loaded, false},
        PhaseCase{"signed out after a failure", SessionPhase::signedOut(u"Nettverksfeil."_s), AuthGate::Surface::signIn,
                  u"Nettverksfeil."_s, fallback, loaded, false},
        PhaseCase{"signing in", SessionPhase::signingIn(), AuthGate::Surface::signingIn, std::nullopt, fallback, loaded, false},
        PhaseCase{"no access", SessionPhase::noAccess(denied), AuthGate::Surface::noAccess, std::nullopt, denied, loaded, false},
        // The phase's own list, not the coordinator's.
        PhaseCase{"picking",
                  SessionPhase::orgPicking(tester, {fjord, bergen}),
                  AuthGate::Surface::orgPicking,
                  std::nullopt,
                  fallback,
                  {fjord, bergen},
                  true},
        PhaseCase{"picking from none",
                  SessionPhase::orgPicking(tester, {}),
                  AuthGate::Surface::orgPicking,
                  std::nullopt,
                  fallback,
                  {},
                  true},
        PhaseCase{"ready", SessionPhase::ready(tester, fjord), AuthGate::Surface::content, std::nullopt, fallback, loaded, false},
        PhaseCase{"starting a recording", SessionPhase::startingRecording(), AuthGate::Surface::content, std::nullopt, fallback,
                  loaded, false},
        PhaseCase{"recording", SessionPhase::recording(u"s-1"_s, u"i-1"_s), AuthGate::Surface::content, std::nullopt, fallback,
                  loaded, false},
        PhaseCase{"finishing", SessionPhase::finishing(), AuthGate::Surface::content, std::nullopt, fallback, loaded, false},
    };
    for (const PhaseCase& c : cases) {
        // Adds the row's name to a failure, since the checks sit on the same lines for each row.
        SCOPED_TRACE(c.name);
        EXPECT_EQ(AuthGate::surface(c.phase), c.surface);
        EXPECT_EQ(SignInRules::signInError(c.phase), c.error);
        EXPECT_EQ(SignInRules::noAccessMessage(c.phase, brand), c.noAccessMessage);
        EXPECT_EQ(SignInRules::offeredOrganisations(c.phase, loaded), c.offered);
        // A pick counts only while the phase asks for one.
        EXPECT_EQ(SignInRules::choice(c.phase, bergen).has_value(), c.picks);
    }
}

TEST(SignInRules, APickPassesTheChosenOrganisationEvenWhenThePhaseNoLongerListsIt)
{
    // The phase lists fjord alone, yet tromso is passed and must come back. The rule takes the
    // user from the phase and the organisation from the caller, without looking it up in the list.
    const std::optional<SignInRules::Choice> choice = SignInRules::choice(SessionPhase::orgPicking(tester, {fjord}), tromso);
    ASSERT_TRUE(choice);
    EXPECT_EQ(choice->user, tester);
    EXPECT_EQ(choice->organisation, tromso);
}

TEST(SignInRules, TheTextsNameTheEnvironmentAndTheProduct)
{
    // The sentence is spelled out while the environment's name is read from its endpoints, so the
    // test pins the wording and survives a changed display name.
    EXPECT_EQ(SignInRules::gateMessage(OrvaneEnvironment::production),
              u"Logg inn på "_s + OrvaneBrand::Endpoints::production().displayName + u" for å fortsette."_s);
    EXPECT_EQ(SignInRules::gateMessage(OrvaneEnvironment::staging),
              u"Logg inn på "_s + OrvaneBrand::Endpoints::staging().displayName + u" for å fortsette."_s);
    // A product name other than the plain brand shows that the argument ends up in the text.
    EXPECT_EQ(SignInRules::signedOutHeadline(u"Orvane Beta"_s), u"Logg inn for å bruke Orvane Beta"_s);
    EXPECT_EQ(SignInRules::welcomeTitle(u"Orvane Beta"_s), u"Velkommen til Orvane Beta"_s);
    EXPECT_EQ(SignInRules::welcomeSignInSubtitle(OrvaneEnvironment::production),
              u"Logg inn på "_s + OrvaneBrand::Endpoints::production().displayName + u" for å komme i gang."_s);
    // Signing in carries no message, so the fallback is built here, with the product name that was
    // passed.
    EXPECT_EQ(SignInRules::noAccessMessage(SessionPhase::signingIn(), u"Orvane Beta"_s),
              u"Brukeren har ikke tilgang til Orvane Beta."_s);
}
