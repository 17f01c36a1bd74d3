/*
 * Checks how a client decides between running normally, offering an update and blocking itself,
 * and how it obtains the policy behind that decision. The gate tests feed VersionGate from a
 * fixture: cached policy and dismissal come from the defaults, while fetch result, recording flag
 * and time come from fields the test changes as it goes. computeState gives the bare verdict,
 * whereas presentedState is what the user sees and can lag behind during a recording. The client
 * tests then run VersionPolicyClient over real HTTP against a Node process whose answers are
 * scripted before each fetch.
 */
#include "OrvaneClient/Config/VersionGate.h"
#include "OrvaneClient/Config/VersionPolicyClient.h"
#include "OrvanePlatform/ManualClock.h"
#include "OrvanePlatform/UserDefaults.h"

#include "support/NodePeer.h"
#include "support/RunTask.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <array>

using namespace Qt::StringLiterals;

using namespace orvane;
using namespace std::chrono_literals;
using State = VersionGate::State;
using orvane::test::runTask;

namespace {

// The first pair is the one for macOS, the platform the fixture's gate runs as, and the second is
// for iOS. The second stays at 0.0.1, so a gate that read the wrong pair would find 1.4.0 new
// enough and fail the rows that expect a block.
VersionPolicy policy(const char* minimum, const char* latest)
{
    return VersionPolicy{{QString::fromUtf8(minimum), QString::fromUtf8(latest)},
                         {QStringLiteral("0.0.1"), QStringLiteral("0.0.1")}};
}

// The callbacks given to the gate read these fields through the fixture pointer each time they
// run. A test can therefore change recording, served or clock after the gate is built and see the
// effect on the next call.
struct GateFixture : ::testing::Test {
    QTemporaryDir folder;
    UserDefaults defaults{folder.filePath(QStringLiteral("defaults.json"))};
    // Time moves only through advance, which lets the hourly limit be tested to the second without
    // waiting.
    ManualClock clock{std::chrono::hours(24 * 20000)};
    bool recording = false;
    int fetches = 0;
    // While this is empty, each fetch fails with status 503.
    std::optional<VersionPolicy> served;

    std::unique_ptr<VersionGate> gate(const QString& installed, bool debug = false, const QStringList& arguments = {})
    {
        // A coroutine lambda keeps its captures in the lambda object and not in the coroutine, so
        // the copy the gate holds must live as long as a fetch runs. The throw does not leave the
        // call itself: it is kept in the task and surfaces where the task is awaited. The counter
        // goes up before the throw, so failed attempts are counted too.
        auto fetch = [this]() -> QCoro::Task<VersionPolicy> {
            ++fetches;
            if (!served)
                throw VersionPolicyClient::FetchError(503);
            const VersionPolicy copy = *served;
            co_return copy;
        };
        return std::make_unique<VersionGate>(
            ClientPlatform::macos, installed, debug, fetch, [this] { return recording; }, defaults, arguments, clock);
    }

    // Plants a policy in the form the gate stores itself, without a fetch. Call it before building
    // the gate that should start from it.
    void cache(const VersionPolicy& value) { defaults.setValue(QLatin1String(VersionGate::policyCacheKey), value.toJson()); }
};

} // namespace

TEST_F(GateFixture, RulesApplyInOrderFirstMatchWins)
{
    // The name only labels a failing row. An empty cached means no stored policy, and a null
    // dismissed means that no update was dismissed.
    struct Case {
        const char* name;
        const char* installed;
        bool debug;
        QStringList arguments;
        std::optional<VersionPolicy> cached;
        bool upgradeRequired;
        const char* dismissed;
        State expected;
    };
    // The list element after this argument is the override version. When the argument comes last
    // there is no value, so the row with "-x" falls through to the policy and is blocked at 2.0.0.
    const QString override = QLatin1String(VersionGate::minimumOverrideArgument);
    // An override decides alone: with 9.0.0 installed and overridden, neither a policy minimum of
    // 10.0.0 nor a 426 blocks. An unreadable override such as "nine" also ends the search with ok.
    // Next, a debug build and an unreadable installed version pass, even after a 426. Then a 426
    // blocks, showing the cached minimum or an empty text without a policy, and a version below
    // the minimum blocks. Last comes the update notice, which needs a newer version that was not
    // dismissed: 1.5.0-beta.1 counts as older than 1.5.0.
    const std::array cases{
        Case{"override blocks an older version",
             "1.4.0",
             false,
             {override, u"9.0.0"_s},
             policy("1.0.0", "1.0.0"),
             false,
             nullptr,
             State::blocked(u"9.0.0"_s)},
        Case{"override wins over debug and 426",
             "1.4.0",
             true,
             {override, u"9.0.0"_s},
             std::nullopt,
             true,
             nullptr,
             State::blocked(u"9.0.0"_s)},
        Case{"override lets an equal version through",
             "9.0.0",
             false,
             {override, u"9.0.0"_s},
             policy("10.0.0", "10.0.0"),
             true,
             nullptr,
             State::ok()},
        Case{"override ignores a too old policy",
             "1.4.0",
             false,
             {override, u"1.0.0"_s},
             policy("2.0.0", "3.0.0"),
             false,
             nullptr,
             State::ok()},
        Case{"unparsable override", "1.4.0", false, {override, u"nine"_s}, policy("2.0.0", "2.0.0"), false, nullptr, State::ok()},
        Case{"unparsable installed version with override",
             "?",
             false,
             {override, u"9.0.0"_s},
             std::nullopt,
             false,
             nullptr,
             State::ok()},
        Case{"override as last argument is none",
             "1.4.0",
             false,
             {u"-x"_s, override},
             policy("2.0.0", "2.0.0"),
             false,
             nullptr,
             State::blocked(u"2.0.0"_s)},
        Case{"debug build", "1.4.0", true, {}, policy("2.0.0", "2.0.0"), true, nullptr, State::ok()},
        Case{"unparsable installed version after 426", "?", false, {}, policy("2.0.0", "2.0.0"), true, nullptr, State::ok()},
        Case{"no policy", "1.4.0", false, {}, std::nullopt, false, nullptr, State::ok()},
        Case{"no policy, 426", "1.4.0", false, {}, std::nullopt, true, nullptr, State::blocked(u""_s)},
        Case{
            "426 with an older minimum", "1.4.0", false, {}, policy("1.0.0", "1.4.0"), true, nullptr, State::blocked(u"1.0.0"_s)},
        Case{"below minimum", "1.4.0", false, {}, policy("1.5.0", "1.6.0"), false, nullptr, State::blocked(u"1.5.0"_s)},
        Case{
            "update available", "1.4.0", false, {}, policy("1.2.0", "1.5.0"), false, nullptr, State::updateAvailable(u"1.5.0"_s)},
        Case{"update dismissed", "1.4.0", false, {}, policy("1.2.0", "1.5.0"), false, "1.5.0", State::ok()},
        Case{"another update than the dismissed",
             "1.4.0",
             false,
             {},
             policy("1.2.0", "1.6.0"),
             false,
             "1.5.0",
             State::updateAvailable(u"1.6.0"_s)},
        Case{"prerelease of the newest",
             "1.5.0-beta.1",
             false,
             {},
             policy("1.2.0", "1.5.0"),
             false,
             nullptr,
             State::updateAvailable(u"1.5.0"_s)},
        Case{"unparsable minimum is skipped",
             "1.4.0",
             false,
             {},
             policy("soon", "1.5.0"),
             false,
             nullptr,
             State::updateAvailable(u"1.5.0"_s)},
        Case{"unparsable newest", "1.4.0", false, {}, policy("1.0.0", "later"), false, nullptr, State::ok()},
        Case{"up to date", "1.5.0", false, {}, policy("1.2.0", "1.5.0"), false, nullptr, State::ok()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The rows share one defaults store, so both keys are cleared first. A dismissal of 1.5.0
        // left by one row would hide the notice expected by a later one.
        defaults.remove(QLatin1String(VersionGate::policyCacheKey));
        defaults.remove(QLatin1String(VersionGate::dismissedLatestKey));
        if (c.cached)
            cache(*c.cached);
        if (c.dismissed)
            defaults.setValue(QLatin1String(VersionGate::dismissedLatestKey), QString::fromUtf8(c.dismissed));
        // Built once the stored values are in place, so the gate starts from this row's state.
        auto subject = gate(QString::fromUtf8(c.installed), c.debug, c.arguments);
        // No reevaluate follows, so the mark has to update the presented state by itself.
        if (c.upgradeRequired)
            subject->markUpgradeRequiredByServer();
        EXPECT_EQ(subject->computeState(), c.expected);
        // Nothing is being recorded here, so the verdict and what is presented must agree.
        EXPECT_EQ(subject->presentedState(), c.expected);
    }
}

TEST_F(GateFixture, DismissingAnUpdateHoldsUntilANewerOneAppears)
{
    // The installed 1.4.0 lies between the minimum 1.2.0 and the newest 1.5.0, which gives a
    // notice and not a block.
    cache(policy("1.2.0", "1.5.0"));
    auto subject = gate(QStringLiteral("1.4.0"));
    EXPECT_EQ(subject->presentedState(), State::updateAvailable(QStringLiteral("1.5.0")));
    subject->dismissUpdate();
    EXPECT_EQ(subject->presentedState(), State::ok());
    // The dismissed version itself is stored, not a yes or no. That is why 1.6.0 below brings the
    // notice back without anything being reset.
    EXPECT_EQ(defaults.stringValue(QLatin1String(VersionGate::dismissedLatestKey)), QStringLiteral("1.5.0"));

    served = policy("1.2.0", "1.6.0");
    // The planted policy does not count as a fetch, so this refresh goes out at once although the
    // clock has not moved.
    runTask(subject->refreshPolicyIfStale());
    EXPECT_EQ(subject->presentedState(), State::updateAvailable(QStringLiteral("1.6.0")));
}

TEST_F(GateFixture, ABlockNeverInterruptsARecording)
{
    cache(policy("1.2.0", "1.5.0"));
    auto subject = gate(QStringLiteral("1.4.0"));
    int notifications = 0;
    // Connected after the gate is built, so the state it starts with is not counted.
    QObject::connect(subject.get(), &VersionGate::presentedStateChanged, [&] { ++notifications; });

    recording = true;
    subject->markUpgradeRequiredByServer();
    // The verdict ignores the recording. It blocks although 1.4.0 meets the minimum of 1.2.0,
    // because the 426 decides and the minimum is only the version shown.
    EXPECT_EQ(subject->computeState(), State::blocked(QStringLiteral("1.2.0")));
    EXPECT_EQ(subject->presentedState(), State::updateAvailable(QStringLiteral("1.5.0"))) << "the notice stays";

    recording = false;
    // Changing the flag alone tells the gate nothing. The presented state catches up when
    // reevaluate runs, so whoever ends a recording has to trigger it.
    subject->reevaluate();
    EXPECT_EQ(subject->presentedState(), State::blocked(QStringLiteral("1.2.0")));

    recording = true;
    // This is the opposite order: the block is already shown when a recording starts. It gives way
    // to ok, not to the earlier update notice.
    subject->reevaluate();
    EXPECT_EQ(subject->presentedState(), State::ok()) << "a presented block is withdrawn";
    subject->reevaluate();
    // Blocked is the first change and ok the second. The mark made during the recording and the
    // last reevaluate changed nothing presented, so they sent no signal.
    EXPECT_EQ(notifications, 2) << "unchanged while recording, then one assignment each";
}

TEST_F(GateFixture, FetchesAtMostHourlyAndAFailedFetchDoesNotCount)
{
    auto subject = gate(QStringLiteral("1.4.0"));
    // Nothing is served, so the fetch throws. The refresh has to absorb that, since an exception
    // coming out of runTask would fail the test.
    runTask(subject->refreshPolicyIfStale());
    EXPECT_EQ(fetches, 1);
    EXPECT_EQ(subject->cachedPolicy(), std::nullopt);
    // The clock has not moved since the failure, so this attempt goes out only if the failure left
    // no fetch time behind.
    runTask(subject->refreshPolicyIfStale());
    EXPECT_EQ(fetches, 2) << "a failed fetch is not a fetch";

    served = policy("1.5.0", "1.6.0");
    runTask(subject->refreshPolicyIfStale());
    EXPECT_EQ(fetches, 3);
    EXPECT_EQ(subject->presentedState(), State::blocked(QStringLiteral("1.5.0")));
    // Parsed again from the raw stored bytes, to show that what the gate writes can be read back
    // as the same policy.
    const auto cachedBytes = defaults.bytesValue(QLatin1String(VersionGate::policyCacheKey));
    ASSERT_TRUE(cachedBytes.has_value());
    EXPECT_EQ(VersionPolicy::fromJson(*cachedBytes), served) << cachedBytes->toStdString();

    // At 3599 seconds after the last success the policy is still fresh. One more second makes
    // 3600, and the limit itself already counts as stale.
    clock.advance(3599s);
    runTask(subject->refreshPolicyIfStale());
    EXPECT_EQ(fetches, 3);
    clock.advance(1s);
    // From here the fetch fails again, and the failure must not clear the policy already held.
    served.reset();
    runTask(subject->refreshPolicyIfStale());
    EXPECT_EQ(fetches, 4);
    EXPECT_EQ(subject->cachedPolicy(), policy("1.5.0", "1.6.0")) << "the last policy stays in force";

    // The cache carries the policy into the next launch; a broken cache is ignored.
    EXPECT_EQ(gate(QStringLiteral("1.4.0"))->presentedState(), State::blocked(QStringLiteral("1.5.0")));
    // JSON cut off in the middle must read as no policy instead of stopping the gate from being
    // built.
    defaults.setValue(QLatin1String(VersionGate::policyCacheKey), QByteArrayLiteral("{\"macos\":"));
    EXPECT_EQ(gate(QStringLiteral("1.4.0"))->cachedPolicy(), std::nullopt);
}

TEST(VersionPolicyClient, FetchesThePolicyWithAPlainGet)
{
    test::NodePeer backend(QStringLiteral("backend.mjs"));
    backend.start();
    QNetworkAccessManager session;
    const VersionPolicyClient client(backend.url(QStringLiteral("/")), session);
    // The unknown key inside macos and the android entry, which is not even an object, must be
    // ignored, so that a back end can add fields without breaking older clients.
    const QJsonObject good{{u"macos"_s, QJsonObject{{u"minimum"_s, u"1.2.0"_s}, {u"latest"_s, u"1.5.0"_s}, {u"extra"_s, 1}}},
                           {u"ios"_s, QJsonObject{{u"minimum"_s, u"2.0.0"_s}, {u"latest"_s, u"2.1.0"_s}}},
                           {u"android"_s, true}};

    // The answer has to be scripted before the fetch that uses it. It is meant for one request,
    // which leaves the path free for the next script.
    backend.controlPost(
        QStringLiteral("/__script"),
        QJsonDocument(QJsonObject{
            {u"method"_s, u"GET"_s}, {u"path"_s, u"/api/client-version-policy"_s}, {u"body"_s, good}, {u"times"_s, 1}}));
    const VersionPolicy fetched = test::runTask(client.fetchPolicy());
    EXPECT_EQ(fetched, (VersionPolicy{{u"1.2.0"_s, u"1.5.0"_s}, {u"2.0.0"_s, u"2.1.0"_s}}));
    const QJsonArray requests = backend.controlGet(QStringLiteral("/__requests")).array();
    // Asserted, not just expected, because the next line reads the first element.
    ASSERT_EQ(requests.size(), 1);
    // The policy is asked for without credentials, so it does not depend on anyone being signed
    // in.
    EXPECT_FALSE(requests[0].toObject()[u"headers"_s].toObject().contains(u"authorization"_s));

    // The body is the same valid policy as before, so only the status can make this fetch fail.
    backend.controlPost(QStringLiteral("/__script"), QJsonDocument(QJsonObject{{u"method"_s, u"GET"_s},
                                                                               {u"path"_s, u"/api/client-version-policy"_s},
                                                                               {u"status"_s, 500},
                                                                               {u"body"_s, good},
                                                                               {u"times"_s, 1}}));
    // Caught by hand because the status inside the error is checked as well. An exception of
    // another type passes the handler and fails the test.
    try {
        test::runTask(client.fetchPolicy());
        ADD_FAILURE() << "a 500 must fail";
    } catch (const VersionPolicyClient::FetchError& error) {
        EXPECT_EQ(error.badStatus(), 500);
    }

    // Unlike the surplus entries above, a missing platform makes the whole answer unusable,
    // although the macos part is intact.
    QJsonObject withoutIos = good;
    withoutIos.remove(u"ios"_s);
    backend.controlPost(
        QStringLiteral("/__script"),
        QJsonDocument(QJsonObject{
            {u"method"_s, u"GET"_s}, {u"path"_s, u"/api/client-version-policy"_s}, {u"body"_s, withoutIos}, {u"times"_s, 1}}));
    EXPECT_THROW(test::runTask(client.fetchPolicy()), VersionPolicyClient::TransportError);
}

TEST(VersionPolicyClient, ABackEndThatNeverAnswersEndsTheFetch)
{
    test::NodePeer server(QStringLiteral("server.mjs"));
    server.start();
    // The control paths must keep answering while the server is frozen, because the address of the
    // app is asked for afterwards.
    server.controlPost(QStringLiteral("/__freeze"), QJsonDocument(QJsonObject{{u"on"_s, true}}));
    QNetworkAccessManager session;
    // The 200 ms limit is what ends the fetch. Without it the test would wait on a server that
    // stays silent.
    const VersionPolicyClient client(QUrl(server.controlGet(QStringLiteral("/__app")).object().value(u"url"_s).toString()),
                                     session, 200ms);
    EXPECT_THROW(test::runTask(client.fetchPolicy()), VersionPolicyClient::TransportError);
}
