/*
 * Tests the session coordinator with a real sign-in manager, REST client and keyring against a
 * peer provider and back-end. Launch builds one run of the application and writes its callbacks
 * into lists; the fixture holds what outlasts a run, namely the keyring service name, the defaults
 * file and the clock, so a second Launch in a test acts as a restart. A typical test sets the
 * account the back-end answers with, drives the coordinator through a sign-in, restore or
 * activation, and compares the phase as text together with the recorded calls. Later tests cut off
 * or revoke parts of the peers to see which phase follows and whether the credentials remain.
 */
#include "OrvaneAppCore/Session/SessionCoordinator.h"
#include "OrvaneAppCore/Session/OrgScopedReload.h"

#include "OrvaneClient/Api/DravikClient.h"
#include "OrvaneClient/Api/ErrorPresentation.h"
#include "OrvaneClient/Auth/AuthError.h"
#include "OrvaneClient/Auth/AuthGate.h"
#include "OrvaneClient/Auth/AuthManager.h"
#include "OrvaneClient/Auth/DefaultAuthWebSession.h"
#include "OrvaneClient/Auth/TokenStore.h"
#include "OrvaneClient/Auth/UrlHandOff.h"
#include "OrvaneClient/Config/OrvaneBrand.h"
#include "OrvaneClient/Config/OrvaneEnvironment.h"
#include "OrvaneClient/Keychain/Keychain.h"
#include "OrvaneClient/Network/OfflineSimulation.h"
#include "OrvaneClient/Presentation/SessionScope.h"
#include "OrvaneClient/Storage/CacheKeyStore.h"
#include "OrvaneClient/Storage/OrgCacheManager.h"
#include "OrvaneClient/Storage/OrgScopedStore.h"
#include "OrvaneClient/Storage/SessionsCacheStore.h"
#include "OrvanePlatform/CancelledError.h"
#include "OrvanePlatform/Channel.h"
#include "OrvanePlatform/ManualClock.h"
#include "OrvanePlatform/SystemClock.h"
#include "OrvanePlatform/UserDefaults.h"
#include "OrvaneRecordingCore/Capture/RecordingCaptureStarting.h"
#include "OrvaneRecordingCore/Starters/QuickRecordingStarter.h"

#include "SessionPeers.h"
#include "support/ProviderBrowser.h"
#include "support/RunTask.h"

#include <QDateTime>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>
#include <QUrlQuery>
#include <QUuid>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <memory>
#include <ostream>

// GoogleTest finds this by argument-dependent lookup, so it must sit in the global namespace,
// where QString lives, and not in the anonymous one below. Without it a failed comparison would
// not print the string as readable text.
inline void PrintTo(const QString& text, std::ostream* out)
{
    *out << '"' << text.toStdString() << '"';
}

using namespace orvane;
using namespace orvane::test;
using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {

// One line per phase, so that a table of expected phases reads at a glance.
QString text(const SessionPhase& phase)
{
    // Filled only for orgPicking, where the order of the organisations is part of the text and
    // therefore of what the tests compare.
    QStringList ids;
    switch (phase.kind()) {
    case SessionPhase::Kind::signedOut:
        return phase.as<SessionPhase::SignedOut>()->error ? u"signedOut: "_s + *phase.as<SessionPhase::SignedOut>()->error
                                                          : u"signedOut"_s;
    case SessionPhase::Kind::noAccess:
        return u"noAccess: "_s + phase.as<SessionPhase::NoAccess>()->message;
    case SessionPhase::Kind::orgPicking:
        for (const Organisation& org : phase.as<SessionPhase::OrgPicking>()->orgs)
            ids << org.id;
        return u"orgPicking "_s + phase.as<SessionPhase::OrgPicking>()->user.id + u" ["_s + ids.join(u", "_s) + u"]"_s;
    case SessionPhase::Kind::ready:
        return u"ready "_s + phase.as<SessionPhase::Ready>()->user.id + u" "_s + phase.as<SessionPhase::Ready>()->org.id;
    case SessionPhase::Kind::recording:
        return u"recording "_s + phase.as<SessionPhase::Recording>()->sessionID;
    case SessionPhase::Kind::signingIn:
        return u"signingIn"_s;
    case SessionPhase::Kind::startingRecording:
        return u"startingRecording"_s;
    case SessionPhase::Kind::finishing:
        return u"finishing"_s;
    }
    // Reached only for a value outside the listed kinds. The switch has no default, so a compiler
    // can warn when a new kind is added without a text here.
    return {};
}

QJsonObject organisationJson(const QString& id, const QString& name)
{
    return QJsonObject{{u"id"_s, id}, {u"name"_s, name}, {u"slug"_s, id}, {u"role"_s, u"member"_s}};
}

const QJsonObject orgA = organisationJson(u"o-a"_s, u"Fjordkontoret"_s);
const QJsonObject orgB = organisationJson(u"o-b"_s, u"Bergen"_s);
const QJsonObject orgC = organisationJson(u"o-c"_s, u"Tromsø"_s);
// Must equal the user the back-end peer reports, because the first sign-in test compares the two,
// and the expected phase texts spell out its id.
const UserProfile tester{u"user-1"_s, u"tester@orvane.example"_s, u"Test User"_s};

Organisation organisation(const QJsonObject& json)
{
    return Organisation::fromJson(json);
}

const QString networkMessage = u"Nettverksfeil. Sjekk tilkoblingen og prøv igjen."_s;

enum class Browser { logsIn, cancels, wrongPassword };

// The session pieces of one run of the application: the sign-in manager, the
// REST client and the coordinator, wired as the application model wires
// them, with every callback written into one list.
struct Launch {
    // Members are built in the order of their declaration, not of this list: the hand-off comes
    // before the web session that uses it, and both the manager and the client before the
    // coordinator that refers to them. The defaults and the clock are held by reference and must
    // outlive the launch, while the service name is copied into the token store callback.
    Launch(const SessionPeers& peers, const QString& service, UserDefaults& defaults, Clock& wall)
        : configuration(peers.configuration()),
          web(handOff, [this](const QUrl& url) { return openBrowser(url); }),
          auth([this] { return configuration; }, [this, service, &defaults] { return TokenStore(service, account, defaults); },
               nam, web, [this](const QString& line) { log << line; }, wall),
          client(
              configuration, [this]() { return auth.validCredentials(); }, nam, u"1.4.0 (build 77)"_s, u"macos"_s, {}, offline,
              SystemClock::uptime()),
          coordinator(auth, client, [this](const QString& line) { log << line; })
    {
        coordinator.setEnvironmentName([] { return u"local"_s; });
        // Reading and writing the remembered organisation goes to the fixture's defaults, which is
        // how a later launch in the same test finds the choice of an earlier one.
        coordinator.setRememberedOrgID([&defaults] { return storedOrganisationID(OrvaneEnvironment::local, defaults); });
        coordinator.setRememberOrg(
            [&defaults](std::optional<QString> id) { storeOrganisationID(OrvaneEnvironment::local, id, defaults); });
        coordinator.setResetAppState([this] { calls << u"reset app state"_s; });
        coordinator.setOnAuthenticated([this] { calls << u"authenticated"_s; });
        coordinator.setBindOrg([this](Organisation org) { return bindOrg(std::move(org)); });
        coordinator.setOrgReady([this] { return orgReady(); });
        // The signals are only counted; tests compare the count with the number of assignments or
        // list changes they expect.
        QObject::connect(&coordinator, &SessionCoordinator::phaseChanged, [this] { ++phaseSignals; });
        QObject::connect(&coordinator, &SessionCoordinator::organisationsChanged, [this] { ++organisationSignals; });
    }

    QCoro::Task<void> bindOrg(Organisation org)
    {
        // Recorded before the hook runs, so an activation that is overtaken while its hook waits
        // still leaves its "bind" entry.
        calls << u"bind "_s + org.id;
        if (bind)
            co_await bind(org);
    }

    QCoro::Task<void> orgReady()
    {
        // The phase is ready before the stores reload.
        calls << u"org ready in "_s + text(coordinator.phase());
        // Without a hook the coroutine ends at once and the activation goes straight on.
        if (ready)
            co_await ready();
    }

    bool openBrowser(const QUrl& url)
    {
        if (browser == Browser::cancels) {
            // The cancel is posted to the event loop instead of made here, so that it arrives
            // after this call has returned and the sign-in has begun to wait for its callback.
            QTimer::singleShot(0, &web, [this] { web.cancel(); });
            return true;
        }
        // The user's browser logs in on the provider's pages; the desktop
        // then hands the callback URL to the waiting sign-in.
        const std::optional<QUrl> callback =
            providerCallback(url, u"tester"_s, browser == Browser::wrongPassword ? u"wrong"_s : u"secret"_s);
        // No callback URL could be had from the provider's pages, which is reported as a browser
        // that did not open.
        if (!callback)
            return false;
        // Posted for the same reason as the cancel above. The URL is copied into the lambda, since
        // the local optional is gone by the time it runs.
        QTimer::singleShot(0, &web, [this, url = *callback] { web.deliver(url); });
        return true;
    }

    // The fixture repeats this literal in TearDown and tokenStore. All three must agree, or the
    // tests would look at a different keyring item from the one the application writes.
    const QString account = u"oauth_credentials.local"_s;
    Configuration configuration;
    // May be changed between two sign-ins of the same launch, as the tests for a cancelled and a
    // failed sign-in do.
    Browser browser = Browser::logsIn;
    QNetworkAccessManager nam;
    UrlHandOff handOff;
    DefaultAuthWebSession web;
    AuthManager auth;
    OfflineSimulation offline;
    DravikClient client;
    SessionCoordinator coordinator;
    // Optional hooks that stand in for the application's own work during an activation. A test
    // sets them to hold the activation open or to do real cache work.
    std::function<QCoro::Task<void>(Organisation)> bind;
    std::function<QCoro::Task<void>()> ready;
    QStringList log;
    QStringList calls;
    int phaseSignals = 0;
    int organisationSignals = 0;
};

// The peers are shared by the whole suite because they are set up once, so a test that changes the
// account or causes an outage affects the tests after it unless they set their own state.
struct SessionCoordinatorTest : ::testing::Test {
    static void SetUpTestSuite() { s_peers = new SessionPeers(); }
    static void TearDownTestSuite()
    {
        delete s_peers;
        s_peers = nullptr;
    }

    // The keyring outlives the test process, so the credentials have to be removed explicitly.
    void TearDown() override { runTask(Keychain(service).remove(u"oauth_credentials.local"_s)); }

    SessionPeers& peers() { return *s_peers; }

    // Each call gives a fresh application on the same keyring service, defaults and clock, which
    // is what a restart looks like. Passing peers of its own lets a test stop the provider without
    // harming the others.
    std::unique_ptr<Launch> launch(SessionPeers* own = nullptr)
    {
        return std::make_unique<Launch>(own ? *own : peers(), service, defaults, wall);
    }

    // An interactive sign-in through the provider's pages that ends ready in
    // the one organisation; the credentials stay in this test's keyring item.
    std::unique_ptr<Launch> signedIn(SessionPeers* own = nullptr)
    {
        (own ? *own : peers()).setAccount(QJsonObject{{u"organisations"_s, QJsonArray{orgA}}});
        std::unique_ptr<Launch> app = launch(own);
        // Besides the credentials, this leaves o-a stored as the remembered organisation. Tests
        // that need the picker must clear it afterwards.
        runTask(app->coordinator.signIn(), 60s);
        EXPECT_EQ(text(app->coordinator.phase()), u"ready user-1 o-a"_s) << app->log.join(u"\n"_s).toStdString();
        return app;
    }

    TokenStore tokenStore() { return TokenStore(service, u"oauth_credentials.local"_s, defaults); }

    static inline SessionPeers* s_peers = nullptr;

    // A random name for each test keeps its keyring items apart from those of other tests and of
    // parallel or earlier runs.
    const QString service = u"no.orvane.tests.session."_s + QUuid::createUuid().toString(QUuid::WithoutBraces);
    QTemporaryDir folder;
    // Lives in the temporary folder declared just above, which must therefore be constructed
    // first.
    UserDefaults defaults{folder.filePath(u"defaults.json"_s)};
    // Starts at the present time and then moves only when a test advances it, so a token can be
    // brought close to its expiry without waiting.
    ManualClock wall{std::chrono::milliseconds(QDateTime::currentMSecsSinceEpoch())};
};

} // namespace

TEST_F(SessionCoordinatorTest, ASignInThroughTheProvidersPagesActivatesTheOnlyOrganisation)
{
    const std::unique_ptr<Launch> app = signedIn();
    // The order matters: the organisation is bound first, the stores reload once the phase is
    // ready, and the authenticated callback comes last.
    EXPECT_EQ(app->calls, (QStringList{u"bind o-a"_s, u"org ready in ready user-1 o-a"_s, u"authenticated"_s}));
    EXPECT_EQ(app->log.first(), u"sign in to local"_s);
    const auto* ready = app->coordinator.phase().as<SessionPhase::Ready>();
    ASSERT_TRUE(ready);
    EXPECT_EQ(ready->user, tester);
    EXPECT_EQ(ready->org, organisation(orgA));
    EXPECT_EQ(app->coordinator.organisations(), QList<Organisation>{organisation(orgA)});
    EXPECT_EQ(app->client.activeOrganisationID(), u"o-a"_s);
    EXPECT_EQ(storedOrganisationID(OrvaneEnvironment::local, defaults), u"o-a"_s);
    // signingIn, then ready.
    EXPECT_EQ(app->phaseSignals, 2);
}

TEST_F(SessionCoordinatorTest, TheBootstrapDecidesThePhaseFromTheUserAndTheOrganisations)
{
    // The launch is thrown away; what counts is that its credentials stay in the keyring, so that
    // each restore below gets as far as the back-end.
    signedIn();
    struct Case {
        const char* name;
        QJsonObject account;
        std::optional<QString> remembered;
        QString phase;
        QStringList calls;
        QList<QJsonObject> organisations;
        std::optional<QString> activeOrganisation;
    };
    const QString noAccess = u"noAccess: Brukeren har ikke tilgang til "_s + OrvaneBrand::displayName() +
                             u" ennå. Åpne webappen for invitasjon eller videre oppsett."_s;
    // Each row gives the back-end's answers and the remembered organisation, followed by the
    // phase, callbacks, list and active organisation that must result. In the row with one
    // organisation the remembered o-c is not in the list, so the only one there is taken instead.
    const std::array cases{
        Case{"the user fetch fails",
             {{u"organisations"_s, QJsonArray{orgA}}, {u"fail"_s, QJsonObject{{u"me"_s, 500}}}},
             std::nullopt,
             u"signedOut: Tjenesten svarer ikke akkurat nå. Prøv igjen om litt."_s,
             {},
             {},
             std::nullopt},
        Case{"the organisations fail",
             {{u"organisations"_s, QJsonArray{orgA}}, {u"fail"_s, QJsonObject{{u"organisations"_s, 404}}}},
             std::nullopt,
             u"signedOut: Fant ikke det du spurte etter."_s,
             {},
             {},
             std::nullopt},
        Case{"both fail: the user's failure wins",
             {{u"organisations"_s, QJsonArray{orgA}}, {u"fail"_s, QJsonObject{{u"me"_s, 500}, {u"organisations"_s, 404}}}},
             std::nullopt,
             u"signedOut: Tjenesten svarer ikke akkurat nå. Prøv igjen om litt."_s,
             {},
             {},
             std::nullopt},
        Case{"no organisation",
             {{u"organisations"_s, QJsonArray{}}},
             u"o-a"_s,
             noAccess,
             {u"reset app state"_s},
             {},
             std::nullopt},
        Case{"one organisation, another remembered",
             {{u"organisations"_s, QJsonArray{orgA}}},
             u"o-c"_s,
             u"ready user-1 o-a"_s,
             {u"bind o-a"_s, u"org ready in ready user-1 o-a"_s},
             {orgA},
             u"o-a"_s},
        Case{"several, one remembered",
             {{u"organisations"_s, QJsonArray{orgA, orgB, orgC}}},
             u"o-b"_s,
             u"ready user-1 o-b"_s,
             {u"bind o-b"_s, u"org ready in ready user-1 o-b"_s},
             {orgA, orgB, orgC},
             u"o-b"_s},
        Case{"several, none remembered",
             {{u"organisations"_s, QJsonArray{orgC, orgA, orgB}}},
             std::nullopt,
             u"orgPicking user-1 [o-c, o-a, o-b]"_s,
             {},
             {orgC, orgA, orgB},
             std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        peers().setAccount(c.account);
        // Written for each row, also as an empty value, because the row before may have stored an
        // organisation of its own when it ended ready.
        storeOrganisationID(OrvaneEnvironment::local, c.remembered, defaults);
        // A new launch for each row, since a launch restores only once and its log and calls must
        // start empty.
        const std::unique_ptr<Launch> app = launch();
        runTask(app->coordinator.restoreSession());
        EXPECT_EQ(text(app->coordinator.phase()), c.phase);
        EXPECT_EQ(app->calls, c.calls);
        QList<Organisation> expected;
        for (const QJsonObject& org : c.organisations)
            expected << organisation(org);
        EXPECT_EQ(app->coordinator.organisations(), expected);
        EXPECT_EQ(app->client.activeOrganisationID(), c.activeOrganisation);
        EXPECT_EQ(app->log.first(), u"restore session for local"_s);
        const bool failed = c.phase.startsWith(u"signedOut"_s);
        // A failed bootstrap writes exactly one line, also in the row where both requests fail:
        // two errors, one of them reported. The rows that succeed must write none.
        EXPECT_EQ(std::count_if(app->log.cbegin(), app->log.cend(),
                                [](const QString& line) { return line.startsWith(u"authenticated bootstrap failed: HTTP "_s); }),
                  failed ? 1 : 0)
            << app->log.join(u"\n"_s).toStdString();
        // The stored credentials are never touched by the bootstrap.
        EXPECT_NO_THROW(runTask(tokenStore().load()));
    }
}

TEST_F(SessionCoordinatorTest, ThePickedOrganisationIsRememberedAcrossARestart)
{
    signedIn();
    peers().setAccount(QJsonObject{{u"organisations"_s, QJsonArray{orgA, orgB, orgC}}});
    // The sign-in above stored o-a. Left in place, it would be chosen from the three without
    // asking and the picker would never show.
    storeOrganisationID(OrvaneEnvironment::local, std::nullopt, defaults);
    {
        const std::unique_ptr<Launch> first = launch();
        runTask(first->coordinator.restoreSession());
        ASSERT_EQ(text(first->coordinator.phase()), u"orgPicking user-1 [o-a, o-b, o-c]"_s);
        // Stands for the user's choice in the picker. It activates o-c and stores it in the
        // defaults.
        runTask(first->coordinator.finishSignIn(tester, organisation(orgC)));
        EXPECT_EQ(text(first->coordinator.phase()), u"ready user-1 o-c"_s);
    }
    // The first launch is destroyed by now, so the choice can only have come through the defaults
    // file object and the keyring.
    const std::unique_ptr<Launch> second = launch();
    runTask(second->coordinator.restoreSession());
    EXPECT_EQ(text(second->coordinator.phase()), u"ready user-1 o-c"_s);
    EXPECT_EQ(second->client.activeOrganisationID(), u"o-c"_s);
}

TEST_F(SessionCoordinatorTest, ARestoreWithoutCredentialsFetchesNothingAndRunsOnce)
{
    // A snapshot of what the back-end has been asked so far. The peers are shared, so the test
    // compares with this and not with zero.
    const QJsonObject before = peers().asked();
    const std::unique_ptr<Launch> app = launch();
    QCoro::Task<void> first = app->coordinator.restoreSession();
    // A second call while the first runs returns at once.
    QCoro::Task<void> second = app->coordinator.restoreSession();
    EXPECT_TRUE(second.isReady());
    // Set as soon as the first attempt starts, not when it ends, which is what turns the second
    // call away.
    EXPECT_TRUE(app->coordinator.hasAttemptedRestore());
    runTask(std::move(first));
    // A third call, after the first has finished, does nothing either: the log still holds a
    // single restore line.
    runTask(app->coordinator.restoreSession());
    EXPECT_EQ(text(app->coordinator.phase()), u"signedOut"_s);
    EXPECT_EQ(app->log.count(u"restore session for local"_s), 1);
    EXPECT_EQ(peers().asked(), before);
    EXPECT_TRUE(app->calls.isEmpty());
}

TEST_F(SessionCoordinatorTest, ACancelledSignInShowsNothingAndKeepsTheOrganisation)
{
    const std::unique_ptr<Launch> app = signedIn();
    // Drops the entries of the first sign-in, so that the empty list below speaks only of the
    // cancelled one.
    app->calls.clear();
    app->browser = Browser::cancels;
    runTask(app->coordinator.signIn());
    // The phase carries no error text; the cancellation appears only in the log.
    EXPECT_EQ(text(app->coordinator.phase()), u"signedOut"_s);
    EXPECT_EQ(app->coordinator.organisations(), QList<Organisation>{organisation(orgA)});
    EXPECT_EQ(app->client.activeOrganisationID(), u"o-a"_s);
    EXPECT_TRUE(app->calls.isEmpty());
    EXPECT_TRUE(app->log.contains(u"auth error: Pålogging ble avbrutt"_s));
}

TEST_F(SessionCoordinatorTest, AFailedSignInShowsItsTextAndForgetsTheOrganisation)
{
    const std::unique_ptr<Launch> app = signedIn();
    app->calls.clear();
    app->browser = Browser::wrongPassword;
    runTask(app->coordinator.signIn(), 60s);
    EXPECT_EQ(text(app->coordinator.phase()), u"signedOut: Ugyldig callback fra identitetsleverandøren"_s);
    EXPECT_TRUE(app->coordinator.organisations().isEmpty());
    EXPECT_EQ(app->client.activeOrganisationID(), std::nullopt);
    // Here the state is reset, unlike after a cancelled sign-in, which leaves the organisations
    // and the client's active one in place.
    EXPECT_EQ(app->calls, QStringList{u"reset app state"_s});
}

TEST_F(SessionCoordinatorTest, AFailedBootstrapAfterARecordingLeavesTheOrganisationAsItWas)
{
    const std::unique_ptr<Launch> app = signedIn();
    // The phase is set directly, so no capture or back-end session is needed to test what follows
    // a recording.
    app->coordinator.setPhase(SessionPhase::recording(u"session-1"_s, u"input-1"_s));
    EXPECT_EQ(app->coordinator.beginFinishing(), u"session-1"_s);
    // The user is still answered and only the organisations fail, so the bootstrap gets halfway
    // before it gives up.
    peers().setAccount(QJsonObject{{u"organisations"_s, QJsonArray{orgA}}, {u"fail"_s, QJsonObject{{u"organisations"_s, 500}}}});
    runTask(app->coordinator.handleAuthenticatedSession());
    EXPECT_EQ(text(app->coordinator.phase()), u"signedOut: Tjenesten svarer ikke akkurat nå. Prøv igjen om litt."_s)
        << app->log.join(u"\n"_s).toStdString();
    // Unlike a failed sign-in, this failure keeps the list and the active organisation; only the
    // phase changes.
    EXPECT_EQ(app->coordinator.organisations(), QList<Organisation>{organisation(orgA)});
    EXPECT_EQ(app->client.activeOrganisationID(), u"o-a"_s);
}

// The end of a recording gives the panel and the settings back at once, with
// the user and the organisation of before, whatever the back-end answers.
TEST_F(SessionCoordinatorTest, AFinishedRecordingReturnsToTheReadyPhaseOfBeforeWithoutAskingTheBackEnd)
{
    const std::unique_ptr<Launch> app = signedIn();
    app->coordinator.setPhase(SessionPhase::recording(u"session-1"_s, u"input-1"_s));
    EXPECT_FALSE(app->coordinator.returnToReady()) << "still recording";
    app->coordinator.beginFinishing();
    EXPECT_TRUE(app->coordinator.returnToReady());
    EXPECT_EQ(text(app->coordinator.phase()), u"ready user-1 o-a"_s);

    // The bootstrap that follows, still waiting for its answers when the
    // next recording starts, leaves that recording's phase alone.
    QCoro::Task<void> bootstrap = app->coordinator.handleAuthenticatedSession();
    // The bootstrap has to be pending at this point. Had it already finished, the recording below
    // could not be disturbed by it and the test would prove nothing.
    ASSERT_FALSE(bootstrap.isReady());
    app->coordinator.setPhase(SessionPhase::startingRecording());
    app->coordinator.setPhase(SessionPhase::recording(u"session-2"_s, u"input-2"_s));
    const QString recording = text(app->coordinator.phase());
    runTask(std::move(bootstrap));
    // The answers arrived during the new recording, and the bootstrap must not replace that phase
    // with ready.
    EXPECT_EQ(text(app->coordinator.phase()), recording);
    EXPECT_EQ(app->client.activeOrganisationID(), u"o-a"_s);

    // Signed out meanwhile, or on another organisation: nothing to go back to.
    app->coordinator.beginFinishing();
    // The ready phase to return to belongs to o-a, so with o-b active it no longer fits.
    app->client.setActiveOrganisationID(u"o-b"_s);
    EXPECT_FALSE(app->coordinator.returnToReady());
    // Put back, so that the refusal below is due to the sign-out alone and not to a differing
    // organisation.
    app->client.setActiveOrganisationID(u"o-a"_s);
    app->coordinator.setPhase(SessionPhase::signedOut());
    app->coordinator.beginFinishing();
    EXPECT_FALSE(app->coordinator.returnToReady());
    // A refused return leaves the phase as it was.
    EXPECT_EQ(text(app->coordinator.phase()), u"finishing"_s);
}

TEST_F(SessionCoordinatorTest, PhaseAndOrganisationsAnnounceAsThePhaseMachineSays)
{
    const std::unique_ptr<Launch> app = launch();
    EXPECT_EQ(text(app->coordinator.phase()), u"signedOut"_s);
    EXPECT_FALSE(app->coordinator.hasAttemptedRestore());

    // Every assignment of the phase announces, also of the same value.
    app->coordinator.setPhase(SessionPhase::signedOut());
    app->coordinator.setPhase(SessionPhase::signedOut());
    // Two assignments of the value the phase already had give two signals.
    EXPECT_EQ(app->phaseSignals, 2);

    // Outside a recording, finishing still begins, with no session.
    EXPECT_EQ(app->coordinator.beginFinishing(), std::nullopt);
    EXPECT_EQ(text(app->coordinator.phase()), u"finishing"_s);

    // The organisation list announces only a real change.
    peers().setAccount(QJsonObject{{u"organisations"_s, QJsonArray{orgA, orgB}}});
    runTask(app->coordinator.handleAuthenticatedSession());
    runTask(app->coordinator.handleAuthenticatedSession());
    EXPECT_EQ(app->organisationSignals, 0) << "no credentials: both bootstraps failed";
    // Gives the next launch credentials to work with. It also sets the account to one organisation
    // and remembers it, so both are set again below before the bootstraps run.
    signedIn();
    storeOrganisationID(OrvaneEnvironment::local, std::nullopt, defaults);
    const std::unique_ptr<Launch> withCredentials = launch();
    peers().setAccount(QJsonObject{{u"organisations"_s, QJsonArray{orgA, orgB}}});
    runTask(withCredentials->coordinator.handleAuthenticatedSession());
    runTask(withCredentials->coordinator.handleAuthenticatedSession());
    // Two bootstraps with the same two organisations: the first fills the list and announces it,
    // the second finds it equal and stays silent.
    EXPECT_EQ(withCredentials->organisationSignals, 1);
    // Picking leaves the client without an organisation.
    EXPECT_EQ(withCredentials->client.activeOrganisationID(), std::nullopt);

    // Sign-out's three steps.
    withCredentials->coordinator.resetSignedInState();
    EXPECT_EQ(withCredentials->organisationSignals, 2);
    // With two organisations and none remembered the bootstraps ended in the picker, so nothing
    // was bound and the reset is the only call.
    EXPECT_EQ(withCredentials->calls, QStringList{u"reset app state"_s});
}

TEST_F(SessionCoordinatorTest, ThePhaseIsReadyWhileTheStoresStillReload)
{
    const std::unique_ptr<Launch> app = launch();
    const Channel<bool> storesDone;
    // The lambda holds a copy of the channel, and copies share one queue, so the send through the
    // original below wakes this wait. The coroutine reads its capture through the lambda object,
    // which must stay in the hook until the wait is over.
    app->ready = [storesDone]() -> QCoro::Task<void> { co_await storesDone.next(); };
    QCoro::Task<void> activation = app->coordinator.finishSignIn(tester, organisation(orgB));
    // The activation is held in the reload hook, yet the phase and the client's organisation below
    // are already the new ones.
    EXPECT_FALSE(activation.isReady());
    EXPECT_EQ(text(app->coordinator.phase()), u"ready user-1 o-b"_s);
    EXPECT_EQ(app->client.activeOrganisationID(), u"o-b"_s);
    storesDone.send(true);
    runTask(std::move(activation));
    EXPECT_EQ(app->calls, (QStringList{u"bind o-b"_s, u"org ready in ready user-1 o-b"_s}));
}

TEST_F(SessionCoordinatorTest, AnActivationOvertakenWhileItsCacheOpensStopsThere)
{
    const std::unique_ptr<Launch> app = launch();
    const Channel<bool> slowCache;
    app->bind = [slowCache](Organisation org) -> QCoro::Task<void> {
        // Only o-a is slow. The later activation of o-b passes through the same hook without
        // waiting and can overtake it.
        if (org.id == u"o-a"_s)
            co_await slowCache.next();
    };
    QCoro::Task<void> first = app->coordinator.finishSignIn(tester, organisation(orgA));
    // Runs from start to end while the first activation is still waiting in its bind.
    runTask(app->coordinator.finishSignIn(tester, organisation(orgB)));
    slowCache.send(true);
    runTask(std::move(first));
    // The first organisation never comes back as ready, nor reloads.
    EXPECT_EQ(text(app->coordinator.phase()), u"ready user-1 o-b"_s);
    // The entry "bind o-a" was made before the wait, but no "org ready" follows it. The first
    // activation noticed after its bind that it had been overtaken.
    EXPECT_EQ(app->calls, (QStringList{u"bind o-a"_s, u"bind o-b"_s, u"org ready in ready user-1 o-b"_s}));
    EXPECT_EQ(app->client.activeOrganisationID(), u"o-b"_s);
    EXPECT_EQ(storedOrganisationID(OrvaneEnvironment::local, defaults), u"o-b"_s);
}

namespace {

// The application model's part in a switch: the organisation's cache opens
// in bindOrg, and a folder list that loads through it reloads in orgReady.
struct FolderList final : OrgScopedStore {
    // Replaced by the bind hook at every switch, while an older load may still be running.
    std::shared_ptr<SessionsCacheStore<SessionScope>> cache;
    QStringList names;
    QString errorText;
    // Counts loads that ended by cancellation, so that a test can tell an answer that was dropped
    // from one that never came.
    int abandonedLoads = 0;

    void reset() override
    {
        names.clear();
        errorText.clear();
    }

    QCoro::Task<void> refreshForActiveOrg() override
    {
        // The local copy keeps the store this load began with alive across the wait, even when a
        // switch puts another one into the field meanwhile.
        const std::shared_ptr<SessionsCacheStore<SessionScope>> store = cache;
        QStringList loaded;
        bool abandoned = false;
        try {
            for (const QJsonObject& folder : co_await store->refreshFolders())
                loaded << folder.value(QLatin1String("name")).toString();
        } catch (const CancelledError&) {
            abandoned = true;
        } catch (const std::exception& error) {
            errorText = ErrorPresentation::message(error);
        }
        // The names are assigned only after a load that was neither cancelled nor failed. An old
        // organisation's late answer therefore cannot replace the names the new one has loaded.
        if (abandoned)
            ++abandonedLoads;
        else if (errorText.isEmpty())
            names = loaded;
    }
};

// The client is a plain pointer used after a suspension, so it must outlive the task.
QCoro::Task<QList<QJsonObject>> fetchFolders(DravikClient* client)
{
    QList<QJsonObject> rows;
    for (const Folder& folder : co_await client->listFolders())
        rows << folder.toJson();
    co_return rows;
}

// Fills the cache store's other remote sources with empty answers, since the test loads only
// folders through it.
QCoro::Task<QList<QJsonObject>> nothingRemote(SessionScope)
{
    co_return QList<QJsonObject>();
}
QCoro::Task<QJsonObject> noNote(QString)
{
    co_return QJsonObject();
}

} // namespace

TEST_F(SessionCoordinatorTest, ASwitchAbandonsTheOldOrganisationsSlowAnswer)
{
    signedIn();
    peers().setAccount(QJsonObject{
        {u"organisations"_s, QJsonArray{orgA, orgB}},
        {u"folders"_s, QJsonObject{{u"o-a"_s, QJsonArray{QJsonObject{{u"id"_s, u"f-a"_s}, {u"name"_s, u"Mappe A"_s}}}},
                                   {u"o-b"_s, QJsonArray{QJsonObject{{u"id"_s, u"f-b"_s}, {u"name"_s, u"Mappe B"_s}}}}}}});
    // Clears the o-a stored by the sign-in, so that the restore stops at the picker and both
    // activations are started by the test itself.
    storeOrganisationID(OrvaneEnvironment::local, std::nullopt, defaults);
    const std::unique_ptr<Launch> app = launch();
    runTask(app->coordinator.restoreSession());
    ASSERT_EQ(text(app->coordinator.phase()), u"orgPicking user-1 [o-a, o-b]"_s);

    // These keys go into the real keyring under the test's service name. TearDown removes only the
    // credentials, so the test deletes them itself at the end.
    const auto keys = std::make_shared<CacheKeyStore>(service, u"cache_key."_s);
    OrgCacheManager caches(folder.filePath(u"caches"_s), keys);
    FolderList folders;
    DravikClient* client = &app->client;
    app->bind = [&](Organisation org) -> QCoro::Task<void> {
        // Opening the second organisation's database replaces the active one in the cache manager,
        // while the first load still waits for its folders.
        const std::shared_ptr<OrgCacheDatabase> database = co_await caches.open(u"local"_s, org.id);
        // Captures the client pointer by value, because this callback lives on in the store after
        // the bind coroutine and its frame are gone.
        folders.cache = std::make_shared<SessionsCacheStore<SessionScope>>(
            database, nothingRemote, [client] { return fetchFolders(client); }, noNote, wall);
    };
    // Runs after the bind, so the reload already goes through the cache of the organisation being
    // activated.
    app->ready = [&folders]() { return OrgScopedReload::run({&folders}); };

    // The first organisation's folders are slow to come.
    peers().hold(u"/api/folders"_s, u"o-a"_s);
    QCoro::Task<void> first = app->coordinator.finishSignIn(tester, organisation(orgA));
    // Wait until the request has reached the peer and is held there. A switch before that would
    // not leave a slow answer behind.
    ASSERT_TRUE(waitUntil([&] { return peers().held() == 1; }));
    ASSERT_EQ(text(app->coordinator.phase()), u"ready user-1 o-a"_s);

    // The second switch binds, fetches and shows its folders while the first organisation's answer
    // is still held.
    runTask(app->coordinator.finishSignIn(tester, organisation(orgB)));
    EXPECT_EQ(folders.names, QStringList{u"Mappe B"_s});
    // Now the old answer is sent; it must land nowhere.
    peers().release();
    runTask(std::move(first));

    EXPECT_EQ(text(app->coordinator.phase()), u"ready user-1 o-b"_s);
    EXPECT_EQ(folders.names, QStringList{u"Mappe B"_s});
    EXPECT_TRUE(folders.errorText.isEmpty());
    // Exactly one: the first load did run and ended by cancellation, without an error text.
    EXPECT_EQ(folders.abandonedLoads, 1);
    ASSERT_TRUE(caches.active());
    QStringList cached;
    // Looks in the database as well as the list, since a late answer could also have been written
    // to the new organisation's cache without showing on screen.
    for (const QJsonObject& row : caches.active()->folders())
        cached << row.value(QLatin1String("id")).toString();
    EXPECT_EQ(cached, QStringList{u"f-b"_s});
    EXPECT_EQ(storedOrganisationID(OrvaneEnvironment::local, defaults), u"o-b"_s);

    // Closed before the keys are removed, so that no open database is left whose key has gone.
    caches.close();
    runTask(keys->deleteKey(u"local"_s, u"o-a"_s));
    runTask(keys->deleteKey(u"local"_s, u"o-b"_s));
}

namespace {

// The capture is never reached: these starts fail before the first request.
struct NoCapture final : RecordingCaptureStarting {
    QCoro::Task<void> startCapture(QString, QString, double) override { co_return; }
};

// What the start reports back: the text for the user, and whether the failure was handed to the
// coordinator as an authentication error.
struct StartOutcome {
    QString shownMessage;
    bool wentThroughAuthError = false;
};

// The application model's recording start, around the quick starter.
QCoro::Task<StartOutcome> startRecording(SessionCoordinator& coordinator, DravikClient& client)
{
    // A copy, because the next line replaces the phase it is read from. The caller must be in the
    // ready phase; in any other there is no ready value to copy.
    const SessionPhase::Ready atStart = *coordinator.phase().as<SessionPhase::Ready>();
    coordinator.setPhase(SessionPhase::startingRecording());
    NoCapture capture;
    QuickRecordingStarter starter(client, capture, InputOrigin::macApp);
    // The exception is carried out of the handler because C++ does not allow co_await inside a
    // catch block, and handling an authentication error needs one.
    std::exception_ptr failure;
    try {
        const StartedQuickRecording started = co_await starter.start();
        coordinator.setPhase(SessionPhase::recording(started.sessionID, started.inputID));
    } catch (...) {
        failure = std::current_exception();
    }
    StartOutcome outcome;
    if (failure) {
        // Thrown again only to read it as a std::exception; the saved pointer stays valid for the
        // coordinator below.
        try {
            std::rethrow_exception(failure);
        } catch (const std::exception& error) {
            outcome.wentThroughAuthError = isAuthenticationFailure(error);
            outcome.shownMessage = ErrorPresentation::message(error);
        }
        // An authentication failure leaves the phase to the coordinator, which signs the user out.
        // After any other failure the user returns to the ready phase from before the start.
        if (outcome.wentThroughAuthError)
            co_await coordinator.handleAuthError(failure);
        else
            coordinator.setPhase(SessionPhase::ready(atStart.user, atStart.org));
    }
    co_return outcome;
}

// The grant revoked at the provider (RFC 7009), as an administrator would.
void revokeRefreshToken(QNetworkAccessManager& nam, const SessionPeers& peers, const QString& refreshToken)
{
    // Sent straight to the provider, past the application, so the stored credentials do not change
    // and the application learns of it only at its next refresh.
    QNetworkRequest request(QUrl(peers.issuer().toString() + u"/token/revocation"_s));
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/x-www-form-urlencoded"));
    QUrlQuery form;
    form.addQueryItem(u"token"_s, refreshToken);
    form.addQueryItem(u"token_type_hint"_s, u"refresh_token"_s);
    form.addQueryItem(u"client_id"_s, SessionPeers::clientID);
    std::unique_ptr<QNetworkReply> reply(nam.post(request, form.toString(QUrl::FullyEncoded).toUtf8()));
    // A fatal assertion in a helper ends only the helper; the calling test is marked as failed but
    // runs on.
    ASSERT_TRUE(waitUntil([&] { return reply->isFinished(); }));
    ASSERT_EQ(reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 200) << reply->readAll().toStdString();
}

// The switch acts on the peers and stays on until it is turned off, so a test that cuts the shared
// peers has to restore them.
void setOutage(const SessionPeers& peers, bool on)
{
    peers.server->controlPost(u"/__outage"_s, QJsonDocument(QJsonObject{{u"on"_s, on}}));
}

} // namespace

TEST_F(SessionCoordinatorTest, WithTheProviderOutOfReachAStartSendsTheUserToSignInWithTheCredentialsKept)
{
    // Peers of its own, because stopping the provider would break the other tests that share the
    // suite's.
    SessionPeers own;
    const std::unique_ptr<Launch> app = signedIn(&own);
    // Read before the failure, for comparison with what the keyring holds afterwards.
    const OAuthCredentials stored = runTask(tokenStore().load());

    own.idp.stop();
    // The token now expires within the refresh lead time.
    wall.advance(3500s);
    // The failure comes from the start's own request, which needs valid credentials and so
    // triggers the refresh.
    const StartOutcome outcome = runTask(startRecording(app->coordinator, app->client));
    // The refresh could not reach the provider: the request fails as not
    // signed in, which is an authentication failure.
    EXPECT_TRUE(outcome.wentThroughAuthError);
    EXPECT_EQ(text(app->coordinator.phase()), u"signedOut: Du er ikke logget inn."_s);
    EXPECT_EQ(app->client.activeOrganisationID(), std::nullopt);
    // Credentials are never deleted for a failed refresh.
    EXPECT_EQ(runTask(tokenStore().load()), stored);
}

TEST_F(SessionCoordinatorTest, WithTheRefreshTokenRevokedAStartSignsTheUserOut)
{
    const std::unique_ptr<Launch> app = signedIn();
    const OAuthCredentials stored = runTask(tokenStore().load());
    ASSERT_TRUE(stored.refreshToken);

    // Only the grant of this sign-in is revoked, so the shared provider can keep serving the other
    // tests.
    revokeRefreshToken(app->nam, peers(), *stored.refreshToken);

    wall.advance(3500s);
    const StartOutcome outcome = runTask(startRecording(app->coordinator, app->client));
    EXPECT_TRUE(outcome.wentThroughAuthError);
    // The user sees the same text as when the provider is out of reach; the start does not tell
    // the two apart.
    EXPECT_EQ(text(app->coordinator.phase()), u"signedOut: Du er ikke logget inn."_s);
    EXPECT_TRUE(app->coordinator.organisations().isEmpty());
    EXPECT_EQ(app->client.activeOrganisationID(), std::nullopt);
    EXPECT_TRUE(app->log.contains(u"auth error: Not signed in"_s));
}

TEST_F(SessionCoordinatorTest, ARestoreWithTheBackEndOutOfReachEndsSignedOutWithItsTextAndTheCredentialsKept)
{
    struct Case {
        const char* name;
        // Cuts the back-end off in the way the row describes. The provider keeps running in both
        // rows.
        std::function<void(SessionPeers&)> cut;
        QString phase;
    };
    // The two rows differ in the text shown: a cut port gives the network message, while a
    // gateway's 502 is an answer and gives the message for a service that does not respond.
    const std::array cases{
        Case{"the back-end's port cut", [](SessionPeers& peers) { setOutage(peers, true); }, u"signedOut: "_s + networkMessage},
        Case{"a gateway without its back-end",
             [](SessionPeers& peers) {
                 peers.setAccount(QJsonObject{{u"organisations"_s, QJsonArray{orgA}},
                                              {u"fail"_s, QJsonObject{{u"me"_s, 502}, {u"organisations"_s, 502}}}});
             },
             u"signedOut: Tjenesten svarer ikke akkurat nå. Prøv igjen om litt."_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Signs in anew for each row, which also sets the account back to one that answers before
        // it is cut again.
        const std::unique_ptr<Launch> first = signedIn();
        const OAuthCredentials stored = runTask(tokenStore().load());
        c.cut(peers());

        const std::unique_ptr<Launch> app = launch();
        runTask(app->coordinator.restoreSession(), 60s);
        EXPECT_EQ(text(app->coordinator.phase()), c.phase) << app->log.join(u"\n"_s).toStdString();
        EXPECT_TRUE(app->calls.isEmpty()) << "no organisation bound";
        EXPECT_EQ(app->client.activeOrganisationID(), std::nullopt);
        // The filter stops before the word HTTP, which the count in the bootstrap table includes,
        // so that it fits a failure without a status as well.
        EXPECT_FALSE(app->log.filter(u"authenticated bootstrap failed: "_s).isEmpty());
        EXPECT_EQ(runTask(tokenStore().load()), stored);

        // The back-end is back: the stored credentials still serve, without
        // a new sign-in.
        setOutage(peers(), false);
        peers().setAccount(QJsonObject{{u"organisations"_s, QJsonArray{orgA}}});
        // Called directly because this launch has already used its one restore.
        runTask(app->coordinator.handleAuthenticatedSession(), 60s);
        EXPECT_EQ(text(app->coordinator.phase()), u"ready user-1 o-a"_s);
        // The calls were empty after the failed restore, so these two entries come from the
        // recovery alone.
        EXPECT_EQ(app->calls, (QStringList{u"bind o-a"_s, u"org ready in ready user-1 o-a"_s}));
    }
}

TEST_F(SessionCoordinatorTest, ARestoreWhoseRefreshCannotReachTheProviderEndsSignedOutWithTheCredentialsKept)
{
    SessionPeers own;
    const std::unique_ptr<Launch> first = signedIn(&own);
    const OAuthCredentials stored = runTask(tokenStore().load());
    own.idp.stop();
    // The token expires within the refresh lead time: the restore refreshes.
    wall.advance(3500s);

    // Must be given the same peers, so that the restart meets the provider that was stopped.
    const std::unique_ptr<Launch> app = launch(&own);
    runTask(app->coordinator.restoreSession(), 60s);
    // No text is shown here, unlike when a recording start fails for the same reason. The cause is
    // found only in the log.
    EXPECT_EQ(text(app->coordinator.phase()), u"signedOut"_s) << app->log.join(u"\n"_s).toStdString();
    EXPECT_FALSE(app->log.filter(u"restore failed: Kunne ikke fornye innloggingen: "_s).isEmpty())
        << app->log.join(u"\n"_s).toStdString();
    EXPECT_EQ(runTask(tokenStore().load()), stored);
}

TEST_F(SessionCoordinatorTest, ARefreshTheProviderRefusesAtLaunchStillSignsOut)
{
    const std::unique_ptr<Launch> first = signedIn();
    const OAuthCredentials stored = runTask(tokenStore().load());
    ASSERT_TRUE(stored.refreshToken);
    // Revoked through the first launch's network manager; the second launch knows nothing of it
    // and finds credentials that look complete.
    revokeRefreshToken(first->nam, peers(), *stored.refreshToken);
    // Without the advance the access token would still be far enough from its expiry, and the
    // restore would not need the revoked refresh token.
    wall.advance(3500s);

    const std::unique_ptr<Launch> app = launch();
    runTask(app->coordinator.restoreSession(), 60s);
    EXPECT_EQ(text(app->coordinator.phase()), u"signedOut"_s) << app->log.join(u"\n"_s).toStdString();
}
