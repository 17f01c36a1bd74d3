// The sidebar counts and the last finished session's state, against the
// scripted back-end peer, with the delay on a manual clock.
#include "OrvaneAppCore/Application/PostStopState.h"

#include "OrvaneClient/Api/DravikClient.h"
#include "OrvaneClient/Network/OfflineSimulation.h"
#include "OrvanePlatform/ManualClock.h"

#include "support/NodePeer.h"
#include "support/RunTask.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>

#include <gtest/gtest.h>

namespace orvane {
namespace {

using namespace std::chrono_literals;
using namespace Qt::StringLiterals;
using test::runTask;
using test::waitUntil;

// Checks PostStopState against a peer whose answers are scripted one by one. The peer process is
// shared by the suite, so the constructor resets it before building a new client and state for
// each test. A test queues answers, triggers a refresh either directly or through
// sessionsRevisionChanged(), and then reads the state, the logs and the requests the peer
// received. Answers are consumed in order, so they must be queued in the order the state asks: the
// needs-you count first, then the library count. The delayed path moves only when the test
// advances the manual clock.
class PostStopStateOnPeer : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        s_backend = new test::NodePeer(u"backend.mjs"_s);
        s_backend->start();
    }
    static void TearDownTestSuite()
    {
        delete s_backend;
        s_backend = nullptr;
    }

    PostStopStateOnPeer()
    {
        s_backend->controlPost(u"/__reset"_s, QJsonDocument(QJsonObject{}));
        Configuration configuration;
        configuration.apiBaseURL = s_backend->url(u"/"_s);
        client = std::make_unique<DravikClient>(
            configuration, []() -> QCoro::Task<QString> { co_return u"token"_s; }, nam, std::nullopt, std::nullopt, [] {},
            offline, clientClock);
        client->setActiveOrganisationID(u"org-1"_s);
        state = std::make_unique<PostStopState>(
            *client, clock, [this](const QString& line) { logs << line; }, PostStopState::State{});
    }

    // Answers of the session list, used in the order given.
    static void scriptCounts(std::initializer_list<std::pair<int, qint64>> answers)
    {
        for (const auto& [status, total] : answers) {
            QJsonObject rule{{u"method"_s, u"GET"_s}, {u"path"_s, u"/api/sessions"_s}, {u"status"_s, status}, {u"times"_s, 1}};
            // A failing answer carries no body, so there is no total to read from it.
            if (status == 200)
                rule.insert(u"body"_s, QJsonObject{{u"items"_s, QJsonArray{}}, {u"total"_s, total}, {u"has_more"_s, false}});
            s_backend->controlPost(u"/__script"_s, QJsonDocument(rule));
        }
    }
    static void scriptDetail(const QString& id, const QJsonValue& presentation)
    {
        // The presentation is added below unless it is Undefined, which leaves the key out
        // altogether; a JSON null would be sent as a null.
        QJsonObject body{{u"id"_s, id}, {u"notes"_s, QJsonArray{}}};
        if (!presentation.isUndefined())
            body.insert(u"presentation"_s, presentation);
        s_backend->controlPost(
            u"/__script"_s,
            QJsonDocument(
                QJsonObject{{u"method"_s, u"GET"_s}, {u"path"_s, u"/api/sessions/"_s + id}, {u"times"_s, 1}, {u"body"_s, body}}));
    }
    static QJsonArray requests() { return s_backend->controlGet(u"/__requests"_s).array(); }

    // Lets the clock pass the delay once the refresh waits for it.
    void passTheDelay()
    {
        // The alarm may be armed only once the event loop runs. Advancing earlier would count the
        // delay from the later time, and the refresh would never come due. A failure here returns
        // from this helper alone, not from the calling test.
        ASSERT_TRUE(waitUntil([&] { return clock.pendingAlarms() > 0; }));
        clock.advance(PostStopState::refreshDelay);
    }

    static inline test::NodePeer* s_backend = nullptr;
    QNetworkAccessManager nam;
    OfflineSimulation offline;
    ManualClock clientClock;
    // Separate from the client's clock, so pendingAlarms() counts the refresh delay and no timer
    // of the client.
    ManualClock clock;
    std::unique_ptr<DravikClient> client;
    std::unique_ptr<PostStopState> state;
    QStringList logs;
};

TEST_F(PostStopStateOnPeer, ABurstOfChangesRefreshesOnceASecondAfterTheLast)
{
    scriptCounts({{200, 3}, {200, 12}});
    // Each change withdraws the refresh the one before it armed, before
    // that refresh's moment comes.
    for (int change = 0; change < 3; ++change) {
        // The changes fall at 0, 100 and 200 ms, so the refresh is due at 1200 ms. The 999 ms step
        // below reaches 1199 and the last one 1200.
        if (change > 0)
            clock.advance(100ms);
        state->sessionsRevisionChanged();
        ASSERT_TRUE(waitUntil([&] { return clock.pendingAlarms() == 1; }));
    }
    // A millisecond short of the moment the one refresh left is still
    // waiting, so nothing can have asked the server yet.
    clock.advance(999ms);
    EXPECT_EQ(clock.pendingAlarms(), 1u);
    EXPECT_EQ(clock.nextDeadline(), clock.now() + 1ms);
    EXPECT_TRUE(state->refreshPending());
    EXPECT_TRUE(requests().isEmpty());
    clock.advance(1ms);
    // The library count is the second one asked for, so once it is 12 the needs-you count can be
    // checked without another wait.
    ASSERT_TRUE(waitUntil([&] { return state->state().libraryCount.get() == 12; }));
    EXPECT_EQ(state->state().needsYouCount.get(), 3);
    const QJsonArray asked = requests();
    ASSERT_EQ(asked.size(), 2);
    // The queries ask for a single row because the count is taken from the answer's total, not
    // from its items; the scripted items are empty.
    const auto query = [&](int i) { return asked[i].toObject().value(u"rawQuery"_s).toString(); };
    EXPECT_EQ(query(0), u"folder_scope=all&offset=0&limit=1&sort_by=created_at&sort_order=desc&surface=library&needs_you=true"_s);
    EXPECT_EQ(query(1), u"folder_scope=all&offset=0&limit=1&sort_by=created_at&sort_order=desc&surface=library"_s);
    EXPECT_FALSE(state->refreshPending());
}

TEST_F(PostStopStateOnPeer, AFailedCountKeepsItsValue)
{
    // The first refresh takes 4 and 9. In the second the needs-you request gets the 500 and stays
    // at 4, yet the library count is still asked for and becomes 10.
    scriptCounts({{200, 4}, {200, 9}, {500, 0}, {200, 10}});
    runTask(state->refreshSidebarCounts());
    ASSERT_EQ(state->state().needsYouCount.get(), 4);
    runTask(state->refreshSidebarCounts());
    EXPECT_EQ(state->state().needsYouCount.get(), 4);
    EXPECT_EQ(state->state().libraryCount.get(), 10);
}

TEST_F(PostStopStateOnPeer, EveryNewStateOfTheFinishedSessionIsLoggedOnceUntilItIsReady)
{
    state->beginFollowing(u"ses-1"_s);
    // The repeated state tests the log-once rule: four refreshes give three lines.
    for (const char* raw : {"transcribing", "transcribing", "generating", "ready"}) {
        SCOPED_TRACE(raw);
        scriptCounts({{200, 1}, {200, 1}});
        scriptDetail(u"ses-1"_s, QJsonObject{{u"state"_s, QString::fromLatin1(raw)}, {u"needs_you"_s, false}});
        state->sessionsRevisionChanged();
        passTheDelay();
        ASSERT_TRUE(waitUntil([&] { return !state->refreshPending(); }));
        // At "ready" the following ends and the presentation is cleared, so there is nothing to
        // read in that round; the checks after the loop cover it.
        if (QLatin1String(raw) != QLatin1String("ready")) {
            ASSERT_TRUE(state->state().lastFinishedPresentation.get());
            EXPECT_EQ(state->state().lastFinishedPresentation.get()->rawState, QString::fromLatin1(raw));
        }
    }
    EXPECT_EQ(logs,
              (QStringList{u"post_stop_state transcribing"_s, u"post_stop_state generating"_s, u"post_stop_state ready"_s}));
    EXPECT_EQ(state->state().lastFinishedSessionID.get(), std::nullopt);
    EXPECT_EQ(state->state().lastFinishedPresentation.get(), std::nullopt);
    EXPECT_EQ(state->state().lastLoggedFinishedState.get(), std::nullopt);

    // Nothing followed: the two counts only.
    s_backend->controlPost(u"/__reset"_s, QJsonDocument(QJsonObject{}));
    scriptCounts({{200, 1}, {200, 1}});
    runTask(state->refreshSidebarCounts());
    EXPECT_EQ(requests().size(), 2);
}

TEST_F(PostStopStateOnPeer, ADetailWithoutAStateIsLoggedAsUnknownOnce)
{
    state->beginFollowing(u"ses-2"_s);
    // The first detail has no presentation and the second has one without a state. Both count as
    // unknown, so the second adds no log line, but its needs-you flag is still taken over.
    scriptDetail(u"ses-2"_s, QJsonValue::Undefined);
    scriptDetail(u"ses-2"_s, QJsonObject{{u"needs_you"_s, true}});
    runTask(state->refreshLastFinishedPresentation());
    runTask(state->refreshLastFinishedPresentation());
    EXPECT_EQ(logs, QStringList{u"post_stop_state unknown"_s});
    ASSERT_TRUE(state->state().lastFinishedPresentation.get());
    EXPECT_TRUE(state->state().lastFinishedPresentation.get()->needsYou);
    // Unknown is not ready, so the session stays followed.
    EXPECT_EQ(state->state().lastFinishedSessionID.get(), u"ses-2"_s);
}

TEST_F(PostStopStateOnPeer, AResetCancelsThePendingRefreshAndZeroesTheCounts)
{
    scriptCounts({{200, 5}, {200, 7}});
    runTask(state->refreshSidebarCounts());
    state->sessionsRevisionChanged();
    // Called before the event loop has run again, so the reset has to withdraw a refresh that may
    // not have armed its alarm yet.
    state->resetCounts();
    EXPECT_EQ(state->state().needsYouCount.get(), 0);
    EXPECT_EQ(state->state().libraryCount.get(), 0);
    // The withdrawn refresh leaves nothing waiting on the clock, so moving it
    // past the moment can start nothing.
    ASSERT_TRUE(waitUntil([&] { return clock.pendingAlarms() == 0; }));
    EXPECT_FALSE(state->refreshPending());
    // Twice the one-second delay, so a refresh that had survived would come due.
    clock.advance(2s);
    EXPECT_EQ(clock.pendingAlarms(), 0u);
    EXPECT_FALSE(state->refreshPending());
    // Both requests belong to the refresh at the start of the test.
    EXPECT_EQ(requests().size(), 2);
}

} // namespace
} // namespace orvane
