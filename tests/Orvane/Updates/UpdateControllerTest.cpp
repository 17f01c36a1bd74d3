// The updater against the back-end peer's update feed: what a check offers
// for releases older, equal and newer than this one, on each channel, and
// how it reports a feed it cannot read or reach.
#include "Updates/UpdateController.h"

#include "OrvaneClient/Config/OrvaneBrand.h"
#include "OrvanePlatform/ManualClock.h"
#include "OrvanePlatform/UserDefaults.h"

#include "support/NodePeer.h"
#include "support/RunTask.h"

#include <QCoreApplication>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <array>
#include <memory>

using namespace orvane;
using namespace orvane::test;
using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {

// Runs a real UpdateController against a feed held by a Node peer. A test puts a document in place
// with serve, starts a check, waits for checkFinished and then reads the status, the dialog and
// the offered version. The peer is shared by the whole suite, while the defaults file, channel
// store, clock and controller are made afresh for each test. Request counts are therefore compared
// with a reading taken earlier in the same test. This constant is the installed version given to
// the controllers, so served versions are judged against 1.4.0.
const QString installed = u"1.4.0"_s;

// Without a channel the item carries no channel element at all, which puts the release on the
// default channel that stable users see.
QString itemOf(const QString& version, const QString& channel = {})
{
    // arg() replaces every %1, so "1.5.0" lands in the title, in the version element and in a link
    // ending in /linux/1.5.0/. The download test expects that same link.
    QString item = u"<item><title>Orvane %1</title><link>https://download.orvane.example/linux/%1/</link>"
                   "<orvane:version>%1</orvane:version>"_s.arg(version);
    if (!channel.isEmpty())
        item += u"<orvane:channel>"_s + channel + u"</orvane:channel>"_s;
    return item + u"</item>"_s;
}

// The root declares the orvane prefix that the items use; without it a namespace-aware reader
// could not resolve their version elements. Empty items still give a well-formed feed, which a
// check reports as up to date and not as a failure.
QString feedOf(const QString& items)
{
    return u"<?xml version=\"1.0\"?>\n<rss version=\"2.0\" xmlns:orvane=\"urn:orvane:update-feed:1\"><channel>"
           "<title>Orvane</title>"_s +
           items + u"</channel></rss>\n"_s;
}

struct UpdateControllerTest : ::testing::Test {
    // Runs once before the first test. It must come before any fixture is built, because the
    // controller's initialiser asks the peer for its address through feedURL().
    static void SetUpTestSuite()
    {
        s_server = new NodePeer(u"server.mjs"_s);
        s_server->start();
    }
    static void TearDownTestSuite()
    {
        delete s_server;
        s_server = nullptr;
    }

    // The opener stands in for the browser and records each address in opened. The empty feed
    // replaces whatever the previous test left on the shared peer.
    UpdateControllerTest()
    {
        controller.setUrlOpener([this](const QUrl& url) { opened << url; });
        serve(feedOf({}));
    }

    // The relative path replaces whatever follows the last slash of the peer's address: a base
    // path of /app/ would give /app/updates/feed.xml, but /app would give /updates/feed.xml.
    static QUrl feedURL()
    {
        const QString app = s_server->controlGet(u"/__app"_s).object().value(u"url"_s).toString();
        return QUrl(app).resolved(QUrl(u"updates/feed.xml"_s));
    }

    // The body is sent as it is, malformed or not, and the status is set apart from it, so a
    // readable feed can be paired with an error answer.
    static void serve(const QString& body, int status = 200)
    {
        s_server->controlPost(u"/__update-feed"_s, QJsonDocument(QJsonObject{{u"body"_s, body}, {u"status"_s, status}}));
    }

    // A running total that includes requests from before the current step. Tests take it first and
    // then expect that value plus the checks they caused.
    static int feedRequests() { return s_server->controlGet(u"/__update-feed"_s).object().value(u"requests"_s).toInt(); }

    // A check the user starts, to its end.
    void check()
    {
        // The spy is attached before the check starts, so a finish that comes early is still
        // counted.
        QSignalSpy finished(&controller, &UpdateController::checkFinished);
        controller.checkForUpdates();
        ASSERT_TRUE(waitUntil([&] { return finished.count() == 1; }, 30s));
    }

    static inline NodePeer* s_server = nullptr;
    // The order of these members matters: each is built from those above it and they are destroyed
    // in reverse, so the store, defaults and clock outlive the controller that refers to them.
    QTemporaryDir folder;
    UserDefaults defaults{folder.filePath(u"defaults.json"_s)};
    UpdateChannelStore channels{defaults};
    ManualClock clock;
    UpdateController controller{channels, defaults, feedURL(), installed, clock};
    QList<QUrl> opened;
};

} // namespace

TEST_F(UpdateControllerTest, OffersOnlyANewerReleaseOfTheChosenChannels)
{
    struct Case {
        const char* name;
        QString channel;
        QString items;
        UpdateController::Status status;
        QString offered;
    };
    // In "newer", 1.5.1 stands before 1.5.0, so taking the last item would fail. In "stable still
    // offered on beta", 1.5.0 wins because a pre-release such as 1.5.0-beta.3 ranks below its
    // final release.
    const std::array cases{
        Case{"older", u"stable"_s, itemOf(u"1.3.9"_s), UpdateController::Status::UpToDate, {}},
        Case{"equal", u"stable"_s, itemOf(u"1.3.0"_s) + itemOf(u"1.4.0"_s), UpdateController::Status::UpToDate, {}},
        Case{"newer", u"stable"_s, itemOf(u"1.4.0"_s) + itemOf(u"1.5.1"_s) + itemOf(u"1.5.0"_s),
             UpdateController::Status::UpdateAvailable, u"1.5.1"_s},
        Case{"beta hidden on stable",
             u"stable"_s,
             itemOf(u"1.4.0"_s) + itemOf(u"1.6.0-beta.1"_s, u"beta"_s),
             UpdateController::Status::UpToDate,
             {}},
        Case{"beta on beta", u"beta"_s, itemOf(u"1.5.0"_s) + itemOf(u"1.6.0-beta.1"_s, u"beta"_s),
             UpdateController::Status::UpdateAvailable, u"1.6.0-beta.1"_s},
        Case{"stable still offered on beta", u"beta"_s, itemOf(u"1.5.0"_s) + itemOf(u"1.5.0-beta.3"_s, u"beta"_s),
             UpdateController::Status::UpdateAvailable, u"1.5.0"_s},
        Case{"empty", u"stable"_s, {}, UpdateController::Status::UpToDate, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        controller.setChannel(c.channel);
        serve(feedOf(c.items));
        // A fatal assertion inside check() leaves only check() itself. This wrapper ends the test
        // too, so the lines below never read the state of an unfinished check.
        ASSERT_NO_FATAL_FAILURE(check());
        EXPECT_EQ(controller.status(), c.status);
        EXPECT_EQ(controller.offeredVersion(), c.offered);
        // A check the user asked for shows its answer even when there is nothing to offer, unlike
        // the quiet checks made through start().
        EXPECT_TRUE(controller.dialogShown());
        EXPECT_TRUE(controller.canCheckForUpdates());
        // Closes the dialog so that dialogShown() in the next pass reflects that pass's own check.
        controller.dismiss();
    }
    // Finding an update must not open a page by itself, even after the three cases above that
    // offered one.
    EXPECT_TRUE(opened.isEmpty());
}

TEST_F(UpdateControllerTest, ANewerReleaseOpensItsDownloadPageAndNothingElse)
{
    serve(feedOf(itemOf(u"1.5.0"_s)));
    ASSERT_NO_FATAL_FAILURE(check());
    ASSERT_EQ(controller.status(), UpdateController::Status::UpdateAvailable);
    const QString brand = OrvaneBrand::displayName();
    EXPECT_EQ(controller.dialogTitle(), u"En ny versjon av "_s + brand + u" er tilgjengelig"_s);
    EXPECT_EQ(controller.dialogMessage(), brand + u" 1.5.0 kan lastes ned. Du har versjon 1.4.0."_s);

    controller.openDownloadPage();
    // Comparing the whole list proves that exactly one page was opened, and that it was the link
    // of the offered item.
    EXPECT_EQ(opened, QList<QUrl>{QUrl(u"https://download.orvane.example/linux/1.5.0/"_s)});
    EXPECT_FALSE(controller.dialogShown());
}

TEST_F(UpdateControllerTest, AFeedThatCannotBeReadOrReachedIsReportedAndTheNextCheckMayRun)
{
    struct Case {
        const char* name;
        QString body;
        int status;
        QString message;
    };
    // The server error carries a perfectly readable feed offering 9.0.0, so the case passes only
    // if the status of 500 wins over the body.
    const std::array cases{
        Case{"malformed", u"<rss><channel><item><title>Orvane"_s, 200,
             u"Oppdateringsinformasjonen kunne ikke leses. Prøv igjen senere."_s},
        Case{"not a feed", u"<html><body>Ikke her</body></html>"_s, 200,
             u"Oppdateringsinformasjonen kunne ikke leses. Prøv igjen senere."_s},
        Case{"server error", feedOf(itemOf(u"9.0.0"_s)), 500, u"Nettverksfeil. Sjekk tilkoblingen og prøv igjen."_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        serve(c.body, c.status);
        ASSERT_NO_FATAL_FAILURE(check());
        EXPECT_EQ(controller.status(), UpdateController::Status::Failed);
        EXPECT_EQ(controller.dialogTitle(), u"Kunne ikke se etter oppdateringer"_s);
        EXPECT_EQ(controller.dialogMessage(), c.message);
        EXPECT_TRUE(controller.canCheckForUpdates());
        // With no release on offer the call must do nothing, even though the refused answer named
        // one.
        controller.openDownloadPage();
        EXPECT_TRUE(opened.isEmpty());
    }

    // A feed nobody answers for.
    UpdateController nowhere(channels, defaults, QUrl(u"http://127.0.0.1:1/feed.xml"_s), installed, clock);
    QSignalSpy finished(&nowhere, &UpdateController::checkFinished);
    nowhere.checkForUpdates();
    ASSERT_TRUE(waitUntil([&] { return finished.count() == 1; }, 30s));
    EXPECT_EQ(nowhere.status(), UpdateController::Status::Failed);
    // The status is Failed for unreadable feeds as well; only the failure kind tells that the
    // server was never reached.
    EXPECT_EQ(nowhere.failure(), UpdateController::Failure::unreachable);
}

TEST_F(UpdateControllerTest, OneCheckRunsAtATimeAndTheButtonsFollowIt)
{
    serve(feedOf(itemOf(u"1.4.0"_s)));
    const int before = feedRequests();
    QSignalSpy canCheck(&controller, &UpdateController::canCheckForUpdatesChanged);
    QSignalSpy finished(&controller, &UpdateController::checkFinished);

    controller.checkForUpdates();
    // Read before any event loop runs: the check must mark itself as running inside the call, or a
    // second click could slip in.
    EXPECT_FALSE(controller.canCheckForUpdates());
    EXPECT_EQ(controller.status(), UpdateController::Status::Checking);
    EXPECT_TRUE(controller.dialogShown());
    EXPECT_EQ(controller.dialogTitle(), u"Ser etter oppdateringer…"_s);
    // Both a second request by the user and a quiet start are ignored while a check runs. The
    // counts below prove it.
    controller.checkForUpdates();
    controller.start();

    ASSERT_TRUE(waitUntil([&] { return finished.count() == 1; }, 30s));
    EXPECT_TRUE(controller.canCheckForUpdates());
    // One change when the check starts and one when it ends. A third would mean that an ignored
    // call had touched the state.
    EXPECT_EQ(canCheck.count(), 2);
    EXPECT_EQ(feedRequests(), before + 1);
    EXPECT_EQ(controller.status(), UpdateController::Status::UpToDate);
    EXPECT_EQ(controller.dialogMessage(), OrvaneBrand::displayName() + u" 1.4.0 er den nyeste versjonen som er tilgjengelig."_s);
}

TEST_F(UpdateControllerTest, TheStartUpCheckSpeaksOnlyOfANewerRelease)
{
    // One spy serves all three checks, so the expected count rises from 1 to 3 instead of starting
    // over.
    QSignalSpy finished(&controller, &UpdateController::checkFinished);
    serve(feedOf(itemOf(u"1.4.0"_s)));
    controller.start();
    ASSERT_TRUE(waitUntil([&] { return finished.count() == 1; }, 30s));
    EXPECT_FALSE(controller.dialogShown());
    // A quiet check that finds nothing goes back to Idle, not UpToDate, so no result is left for a
    // dialog to show.
    EXPECT_EQ(controller.status(), UpdateController::Status::Idle);

    // An unreadable feed still ends with checkFinished, but on a quiet check the failure is kept
    // from the user.
    serve(u"garbage"_s);
    controller.start();
    ASSERT_TRUE(waitUntil([&] { return finished.count() == 2; }, 30s));
    EXPECT_FALSE(controller.dialogShown());

    serve(feedOf(itemOf(u"2.0.0"_s)));
    controller.start();
    ASSERT_TRUE(waitUntil([&] { return finished.count() == 3; }, 30s));
    EXPECT_TRUE(controller.dialogShown());
    EXPECT_EQ(controller.status(), UpdateController::Status::UpdateAvailable);
    EXPECT_EQ(controller.offeredVersion(), u"2.0.0"_s);
}

TEST_F(UpdateControllerTest, ChecksAtStartAndThenOnceADayQuietlyUntilANewerReleaseAppears)
{
    QSignalSpy finished(&controller, &UpdateController::checkFinished);
    serve(feedOf(itemOf(u"1.4.0"_s)));
    const int before = feedRequests();
    controller.start();
    ASSERT_TRUE(waitUntil([&] { return finished.count() == 1; }, 30s));
    EXPECT_EQ(feedRequests(), before + 1);

    // Nothing more until a day has passed: a check that starts takes the
    // button away at once.
    clock.advance(UpdateController::checkInterval - 1min);
    // One minute short of the interval nothing has started; the next minute completes it. The time
    // moves only through advance(), so the waits on the peer do not count towards it.
    EXPECT_TRUE(controller.canCheckForUpdates());
    clock.advance(1min);
    EXPECT_FALSE(controller.canCheckForUpdates());
    ASSERT_TRUE(waitUntil([&] { return finished.count() == 2; }, 30s));
    EXPECT_EQ(feedRequests(), before + 2);
    EXPECT_FALSE(controller.dialogShown());

    // The next day's check finds a newer release and says so.
    serve(feedOf(itemOf(u"2.0.0"_s)));
    // The new feed is already in place, because advancing the clock starts the check at once.
    clock.advance(UpdateController::checkInterval);
    ASSERT_TRUE(waitUntil([&] { return finished.count() == 3; }, 30s));
    EXPECT_EQ(feedRequests(), before + 3);
    EXPECT_TRUE(controller.dialogShown());
    EXPECT_EQ(controller.offeredVersion(), u"2.0.0"_s);
}

TEST_F(UpdateControllerTest, TheChannelPickerWritesTheStoredChoice)
{
    QSignalSpy changes(&controller, &UpdateController::channelChanged);
    EXPECT_EQ(controller.channel(), u"stable"_s);
    // Fatal, because the lines below index both entries.
    ASSERT_EQ(controller.channelOptions().size(), 2);
    EXPECT_EQ(controller.channelOptions().at(0).toMap().value(u"label"_s), u"Stable"_s);
    EXPECT_EQ(controller.channelOptions().at(1).toMap().value(u"label"_s), u"Beta"_s);

    controller.setChannel(u"beta"_s);
    controller.setChannel(u"beta"_s);
    // Choosing the channel already in force is no change, so two calls give one signal.
    EXPECT_EQ(changes.count(), 1);
    // Read from the defaults and not from the controller, to show that the choice was really
    // stored.
    EXPECT_EQ(defaults.stringValue(UpdateChannelStore::key), u"beta"_s);
    controller.setChannel(u"stable"_s);
    EXPECT_EQ(defaults.stringValue(UpdateChannelStore::key), u"stable"_s);
}

TEST_F(UpdateControllerTest, AControllerThatGoesWhileItsFeedIsSilentEndsItsCheckQuietly)
{
    // A feed server that takes the request and never answers.
    QTcpServer silent;
    // No port is given, so the system picks a free one, which the feed address below takes from
    // serverPort().
    ASSERT_TRUE(silent.listen(QHostAddress::LocalHost));
    auto going = std::make_unique<UpdateController>(channels, defaults,
                                                    QUrl(u"http://127.0.0.1:%1/feed.xml"_s.arg(silent.serverPort())), installed,
                                                    clock);
    QSignalSpy finished(going.get(), &UpdateController::checkFinished);
    going->checkForUpdates();
    // The connection shows that the request is on its way, so the controller is destroyed in the
    // middle of a check and not before it.
    ASSERT_TRUE(silent.waitForNewConnection(10'000));
    EXPECT_FALSE(going->canCheckForUpdates());

    going.reset();
    // The spy outlives its sender and keeps its count, so a signal sent during destruction would
    // show here.
    EXPECT_EQ(finished.count(), 0);
    // The reply it let go of is deleted with nothing of the check left to resume.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // processEvents() does not deliver deferred deletions here by itself, hence the explicit call
    // before it. This one runs whatever else was queued.
    QCoreApplication::processEvents();
    EXPECT_EQ(finished.count(), 0);
}
