// The application model against the identity provider and the stateful
// back-end (REST and socket.io): a real sign-in, the launch that restores
// it, the realtime feed, and signing out with and without audio the
// back-end has not received.
#include "OrvaneAppCore/Application/AppViewModel.h"
#include "OrvaneAppCore/LiveUpdates/SessionLiveUpdates.h"
#include "OrvaneClient/Api/DravikClient.h"
#include "OrvaneClient/Auth/AuthManager.h"
#include "OrvaneClient/Network/ConnectivityMonitor.h"
#include "OrvaneClient/Storage/CacheKeyStore.h"
#include "OrvaneClient/Storage/ChunkQueueDatabase.h"
#include "OrvaneClient/Storage/ChunkQueueManager.h"
#include "OrvaneClient/Storage/OrgCacheManager.h"
#include "OrvaneRecordingCore/Coordinator/ChunkQueueStoreHandle.h"

#include "../Session/SessionPeers.h"
#include "AppModelRig.h"
#include "support/ProviderBrowser.h"
#include "support/StoppedProcess.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include <gtest/gtest.h>

using namespace orvane;
using namespace orvane::test;

namespace {

const QJsonObject orgA = organisationJson(u"o-a"_s, u"Fjordkontoret"_s);
const QJsonObject orgB = organisationJson(u"o-b"_s, u"Bergen"_s);

struct AppViewModelSessionTest : ::testing::Test {
    static void SetUpTestSuite() { s_peers = new SessionPeers(); }
    static void TearDownTestSuite()
    {
        delete s_peers;
        s_peers = nullptr;
    }

    AppViewModelSessionTest()
    {
        peers().server->controlPost(u"/__outage"_s, QJsonDocument(QJsonObject{{u"on"_s, false}}));
        peers().setAccount(QJsonObject{{u"organisations"_s, QJsonArray{orgA, orgB}}});
        storeOrganisationID(OrvaneEnvironment::local, u"o-a"_s, rig.defaults);
    }

    SessionPeers& peers() { return *s_peers; }

    // A launch with nobody signed in, then the user signs in through the
    // provider's pages and the remembered organisation becomes ready.
    AppViewModel& signedIn()
    {
        AppViewModel& model = rig.launch();
        // The launch's own restore has found nobody.
        EXPECT_TRUE(waitUntil([&] { return model.liveUpdates() != nullptr; }));
        bool ready = false;
        int recoveryRuns = 0;
        QObject context;
        QObject::connect(&model, &AppViewModel::organisationReady, &context, [&ready] { ready = true; });
        QObject::connect(&model, &AppViewModel::recoveryRunFinished, &context, [&recoveryRuns] { ++recoveryRuns; });
        runTask(model.session().signIn(), 60s);
        EXPECT_TRUE(waitUntil([&] { return ready; }, 30s)) << rig.logLines().join(u"\n"_s).toStdString();
        // The queue's launch recovery, then the feed's connection and the
        // recovery it starts: afterwards only what the test does happens.
        EXPECT_TRUE(waitUntil([&] { return recoveryRuns >= 2; }, 30s)) << rig.logLines().join(u"\n"_s).toStdString();
        return model;
    }

    // Chunks of one recording the back-end has open, queued as if the
    // connection had dropped before they were acknowledged.
    QString queueUnsent(ChunkQueueDatabase& queue, int chunks, std::int64_t durationMs)
    {
        const QString recordingID =
            peers().server->controlPost(u"/__inputs"_s, QJsonDocument(QJsonObject{})).object().value(u"id"_s).toString();
        for (int n = 0; n < chunks; ++n)
            queue.insertChunk(QueuedChunk{recordingID, 0, n, durationMs, u"audio/mp4"_s, QByteArray(4096, char('a' + n))},
                              QDateTime::currentDateTimeUtc());
        return recordingID;
    }

    int chunksAtServer(const QString& recordingID)
    {
        return peers()
            .server->controlGet(u"/__chunks"_s)
            .object()
            .value(u"recordings"_s)
            .toObject()
            .value(recordingID)
            .toObject()
            .value(u"chunks"_s)
            .toArray()
            .size();
    }

    bool environmentFoldersGone() const
    {
        return !QFileInfo::exists(QDir(rig.support()).filePath(u"cache/local"_s)) &&
               !QFileInfo::exists(QDir(rig.support()).filePath(u"queue/local"_s));
    }

    static inline SessionPeers* s_peers = nullptr;
    AppModelRig rig{peerConfiguration(peers().api, peers().issuer(), SessionPeers::clientID, SessionPeers::orgID),
                    AppModelRig::Clocks::system};
};

} // namespace

TEST_F(AppViewModelSessionTest, TheNextLaunchRestoresTheSignInAndTheFeedReloadsTheLists)
{
    AppViewModel& first = signedIn();
    ASSERT_EQ(first.client().activeOrganisationID(), u"o-a"_s);
    runTask(first.switchOrganization(Organisation::fromJson(orgB)));
    ASSERT_EQ(first.client().activeOrganisationID(), u"o-b"_s);

    // The next launch goes straight to the organisation last used.
    AppViewModel& model = rig.launchReady();
    const auto* ready = model.session().phase().as<SessionPhase::Ready>();
    ASSERT_TRUE(ready) << rig.logLines().join(u"\n"_s).toStdString();
    EXPECT_EQ(ready->org.id, u"o-b"_s);
    EXPECT_EQ(ready->user.id, u"user-1"_s);
    EXPECT_TRUE(model.chunkQueueHandle()->activeQueue());

    // The organisation's readiness reloads the session lists, and so does
    // the feed's connection; the feed's socket logs through the
    // application log.
    EXPECT_TRUE(waitUntil([&] { return model.sessionsRevision() == 2; }, 30s)) << rig.logLines().join(u"\n"_s).toStdString();
    EXPECT_FALSE(rig.logLines().filter(u"] live: socket"_s).isEmpty());
}

TEST_F(AppViewModelSessionTest, SigningOutWithNothingQueuedLeavesNoCredentialCacheOrQueue)
{
    AppViewModel& model = signedIn();
    ASSERT_FALSE(rig.keyringItems().isEmpty());
    ASSERT_TRUE(QFileInfo::exists(model.cacheManager().cacheFileURL(u"local"_s, u"o-a"_s)));
    ASSERT_TRUE(QFileInfo::exists(model.chunkQueueManager().queueFileURL(u"local"_s, u"o-a"_s)));

    const AppViewModel::SignOutOutcome outcome = runTask(model.signOut(), 60s);
    EXPECT_TRUE(outcome.signedOut);
    EXPECT_EQ(model.phaseKind(), SessionPhase::Kind::signedOut);
    EXPECT_EQ(model.client().activeOrganisationID(), std::nullopt);
    EXPECT_EQ(storedOrganisationID(OrvaneEnvironment::local, rig.defaults), std::nullopt);
    EXPECT_TRUE(model.liveUpdates()->isStopped());
    EXPECT_TRUE(rig.logged(u"sign out"_s));
    // Credentials and both database keys are gone from the keyring, both
    // databases from the disk.
    EXPECT_EQ(rig.keyringItems(), QString());
    EXPECT_TRUE(environmentFoldersGone());
    EXPECT_THROW(runTask(rig.tokenStore().load()), TokenStore::TokenError);
}

TEST_F(AppViewModelSessionTest, SigningOutDeliversTheQueuedAudioFirstWhileTheBackEndAnswers)
{
    AppViewModel& model = signedIn();
    const std::shared_ptr<ChunkQueueDatabase> queue = model.chunkQueueHandle()->activeQueue();
    ASSERT_TRUE(queue);
    const QString recordingID = queueUnsent(*queue, 3, 1000);

    const AppViewModel::SignOutOutcome outcome = runTask(model.signOut(), 90s);
    EXPECT_TRUE(outcome.signedOut) << rig.logLines().join(u"\n"_s).toStdString();
    EXPECT_EQ(chunksAtServer(recordingID), 3);
    EXPECT_TRUE(rig.logged(u"sign out: delivering 3 queued chunk(s) first"_s));
    EXPECT_EQ(model.phaseKind(), SessionPhase::Kind::signedOut);
    EXPECT_EQ(rig.keyringItems(), QString());
    EXPECT_TRUE(environmentFoldersGone());
}

TEST_F(AppViewModelSessionTest, WithTheBackEndDownSigningOutCountsTheUnsentAudioAndWipesOnlyOnConfirmation)
{
    AppViewModel& model = signedIn();
    const std::shared_ptr<ChunkQueueDatabase> queue = model.chunkQueueHandle()->activeQueue();
    ASSERT_TRUE(queue);
    queueUnsent(*queue, 3, 1000);
    // Another organisation's queue, which the sign-out wipes as well.
    {
        const QString otherFile = model.chunkQueueManager().queueFileURL(u"local"_s, u"o-b"_s);
        CacheKeyStore keys(rig.service, u"queue_key."_s);
        ChunkQueueDatabase other(otherFile, runTask(keys.key(u"local"_s, u"o-b"_s)));
        queueUnsent(other, 2, 30'000);
        other.close();
    }
    peers().server->controlPost(u"/__outage"_s, QJsonDocument(QJsonObject{{u"on"_s, true}}));

    const AppViewModel::SignOutOutcome outcome = runTask(model.signOut(), 90s);
    EXPECT_FALSE(outcome.signedOut);
    EXPECT_EQ(outcome.unsent, (UnsentAudio{2, 5, 63'000}));
    EXPECT_EQ(outcome.unsent.minutes(), 2);
    // Nothing is wiped yet: the user is still signed in, with every queue.
    EXPECT_EQ(model.phaseKind(), SessionPhase::Kind::ready);
    EXPECT_NO_THROW(runTask(rig.tokenStore().load()));
    EXPECT_TRUE(QFileInfo::exists(model.chunkQueueManager().queueFileURL(u"local"_s, u"o-a"_s)));
    EXPECT_TRUE(QFileInfo::exists(model.chunkQueueManager().queueFileURL(u"local"_s, u"o-b"_s)));
    EXPECT_EQ(runTask(model.unsentAudio()), outcome.unsent);

    runTask(model.confirmSignOut(), 60s);
    EXPECT_TRUE(rig.logged(u"sign out confirmed — unsent audio is deleted"_s));
    EXPECT_EQ(model.phaseKind(), SessionPhase::Kind::signedOut);
    EXPECT_EQ(rig.keyringItems(), QString());
    EXPECT_TRUE(environmentFoldersGone());
    peers().server->controlPost(u"/__outage"_s, QJsonDocument(QJsonObject{{u"on"_s, false}}));
}

TEST_F(AppViewModelSessionTest, TheWipeWaitsForARecoveryRunThatStillReadsTheQueue)
{
    AppViewModel& model = signedIn();
    const std::shared_ptr<ChunkQueueDatabase> queue = model.chunkQueueHandle()->activeQueue();
    ASSERT_TRUE(queue);
    const QString queueFile = model.chunkQueueManager().queueFileURL(u"local"_s, u"o-a"_s);
    queueUnsent(*queue, 3, 1000);
    // A slow back-end keeps the run busy while the user confirms.
    peers().server->controlPost(u"/__config"_s, QJsonDocument(QJsonObject{{u"ackDelayMs"_s, 2000}}));
    bool queueThereWhenTheRunEnded = false;
    QObject context;
    QObject::connect(&model, &AppViewModel::recoveryRunFinished, &context,
                     [&] { queueThereWhenTheRunEnded = QFileInfo::exists(queueFile); });

    QCoro::Task<void> recovery = model.chunkQueueHandle()->recoverAfterReconnect();
    runTask(model.confirmSignOut(), 90s);
    runTask(std::move(recovery));
    peers().server->controlPost(u"/__config"_s, QJsonDocument(QJsonObject{{u"ackDelayMs"_s, 0}}));
    EXPECT_TRUE(queueThereWhenTheRunEnded) << rig.logLines().join(u"\n"_s).toStdString();
    EXPECT_EQ(model.phaseKind(), SessionPhase::Kind::signedOut);
    EXPECT_TRUE(environmentFoldersGone());
}

TEST_F(AppViewModelSessionTest, WithTheBackEndDownAtLaunchTheRestoreEndsSignedOutWithTheNetworkTextAndTheCredentialsStay)
{
    signedIn();
    peers().server->controlPost(u"/__outage"_s, QJsonDocument(QJsonObject{{u"on"_s, true}}));
    AppViewModel& model = rig.launch();
    ASSERT_TRUE(waitUntil([&] { return model.phaseKind() == SessionPhase::Kind::signedOut && model.liveUpdates(); }, 60s))
        << rig.logLines().join(u"\n"_s).toStdString();
    const auto* signedOut = model.session().phase().as<SessionPhase::SignedOut>();
    ASSERT_TRUE(signedOut);
    EXPECT_EQ(signedOut->error, u"Nettverksfeil. Sjekk tilkoblingen og prøv igjen."_s);
    EXPECT_EQ(model.client().activeOrganisationID(), std::nullopt);
    // The network is up: only a path that is down, or the simulation, is offline.
    EXPECT_TRUE(model.connectivity().networkAvailable());
    EXPECT_FALSE(model.connectivity().isOffline());
    EXPECT_NO_THROW(runTask(rig.tokenStore().load()));
    peers().server->controlPost(u"/__outage"_s, QJsonDocument(QJsonObject{{u"on"_s, false}}));
}

namespace {

// The same application model on clocks the test moves, so that a wait of
// a minute passes at once.
struct AppViewModelStoppedPeersTest : AppViewModelSessionTest {
    ~AppViewModelStoppedPeersTest() override
    {
        for (const std::unique_ptr<QProcess>& page : pages) {
            page->kill();
            page->waitForFinished(5000);
        }
    }

    // Signed in and ready; from then on the pages open in a browser left to
    // itself, as the desktop's own is.
    AppViewModel& signedInWithTheDesktopsBrowser()
    {
        storeOrganisationID(OrvaneEnvironment::local, u"o-a"_s, manualRig.defaults);
        AppViewModel& model = manualRig.launchSignedIn(manualRig.platform());
        EXPECT_EQ(model.phaseKind(), SessionPhase::Kind::ready) << manualRig.logLines().join(u"\n"_s).toStdString();
        manualRig.browser = [this](const QUrl& url) {
            pages.push_back(openInProviderBrowser(url));
            return true;
        };
        return model;
    }

    AppModelRig manualRig{peerConfiguration(peers().api, peers().issuer(), SessionPeers::clientID, SessionPeers::orgID)};
    std::vector<std::unique_ptr<QProcess>> pages;
};

} // namespace

// The identity provider and the back-end both stopped (SIGSTOP): the
// end-session page never comes back, and the sign-out still ends, signed
// out with everything of the environment wiped, once a request's time-out
// has passed.
TEST_F(AppViewModelStoppedPeersTest, ASignOutWithTheProviderAndTheBackEndStoppedEndsSignedOut)
{
    AppViewModel& model = signedInWithTheDesktopsBrowser();
    ASSERT_EQ(model.phaseKind(), SessionPhase::Kind::ready);

    StoppedProcess provider(peers().idp.processId());
    StoppedProcess backEnd(peers().server->processId());
    bool ended = false;
    const auto signOut = [](AppViewModel& model, bool& ended) -> QCoro::Task<void> {
        co_await model.signOut();
        ended = true;
    }(model, ended);
    ASSERT_TRUE(waitUntil([&] { return pages.size() == 1; }, 30s)) << manualRig.logLines().join(u"\n"_s).toStdString();
    EXPECT_TRUE(manualRig.logged(u"auth sign-out: stored credentials deleted"_s));
    EXPECT_FALSE(ended);

    manualRig.wall.advance(AuthManager::endSessionTimeLimit);
    manualRig.uptime.advance(AuthManager::endSessionTimeLimit);
    EXPECT_TRUE(waitUntil([&] { return ended; }, 30s)) << manualRig.logLines().join(u"\n"_s).toStdString();
    EXPECT_TRUE(manualRig.logged(u"auth sign-out: idp end-session failed — no answer within 60 s; local sign-out stands"_s));
    EXPECT_EQ(model.phaseKind(), SessionPhase::Kind::signedOut);
    EXPECT_EQ(model.client().activeOrganisationID(), std::nullopt);
    EXPECT_THROW(runTask(manualRig.tokenStore().load()), TokenStore::TokenError);
    EXPECT_FALSE(QFileInfo::exists(QDir(manualRig.support()).filePath(u"queue/local"_s)));
}

// With audio still queued, the delivery the sign-out tries first meets the
// stopped back-end: it gives up within its bounds, the unsent audio is
// counted and kept until the user confirms, and the confirmed sign-out ends.
TEST_F(AppViewModelStoppedPeersTest, ASignOutWithQueuedAudioAndBothPeersStoppedAsksAndThenEnds)
{
    AppViewModel& model = signedInWithTheDesktopsBrowser();
    ASSERT_EQ(model.phaseKind(), SessionPhase::Kind::ready);
    const std::shared_ptr<ChunkQueueDatabase> queue = model.chunkQueueHandle()->activeQueue();
    ASSERT_TRUE(queue);
    queueUnsent(*queue, 3, 1000);

    StoppedProcess provider(peers().idp.processId());
    StoppedProcess backEnd(peers().server->processId());
    const auto endsWhileTheClocksRun = [&](const std::function<QCoro::Task<AppViewModel::SignOutOutcome>()>& run) {
        std::optional<AppViewModel::SignOutOutcome> outcome;
        const auto task = [](std::function<QCoro::Task<AppViewModel::SignOutOutcome>()> run,
                             std::optional<AppViewModel::SignOutOutcome>& outcome) -> QCoro::Task<void> {
            outcome = co_await run();
        }(run, outcome);
        // Five virtual minutes at most, a second at a time.
        for (int second = 0; second < 300 && !outcome; ++second) {
            waitUntil([&] { return outcome.has_value(); }, 50ms);
            manualRig.wall.advance(1s);
            manualRig.uptime.advance(1s);
            manualRig.continuous.advance(1s);
        }
        waitUntil([&] { return outcome.has_value(); }, 10s);
        return outcome;
    };

    const std::optional<AppViewModel::SignOutOutcome> first = endsWhileTheClocksRun([&] { return model.signOut(); });
    ASSERT_TRUE(first) << manualRig.logLines().join(u"\n"_s).toStdString();
    EXPECT_FALSE(first->signedOut);
    EXPECT_EQ(first->unsent.chunks, 3);
    EXPECT_NO_THROW(runTask(manualRig.tokenStore().load())) << "nothing is wiped before the user confirms";

    const std::optional<AppViewModel::SignOutOutcome> confirmed = endsWhileTheClocksRun([&] { return model.confirmSignOut(); });
    ASSERT_TRUE(confirmed) << manualRig.logLines().join(u"\n"_s).toStdString();
    EXPECT_EQ(model.phaseKind(), SessionPhase::Kind::signedOut);
    EXPECT_THROW(runTask(manualRig.tokenStore().load()), TokenStore::TokenError);
    EXPECT_FALSE(QFileInfo::exists(QDir(manualRig.support()).filePath(u"queue/local"_s)));
}
