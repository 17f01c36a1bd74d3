// The delegate's answers to the desktop, with the pause bound on a manual
// clock and the server's answer to the pause on another.
#include "OrvaneAppCore/Application/AppDelegate.h"

#include "OrvaneAppCore/Application/DeepLink.h"
#include "OrvanePlatform/ManualClock.h"
#include "OrvanePlatform/Sleep.h"

#include "support/RunTask.h"

#include <QObject>

#include <gtest/gtest.h>

#include <memory>

namespace orvane {
namespace {

using namespace std::chrono_literals;
using namespace Qt::StringLiterals;
using test::waitUntil;

// Shell callbacks and the model's pause all append to one events list, so comparing that list
// checks the order of steps across both. Log lines are kept apart in logs.
class AppDelegateTest : public ::testing::Test {
protected:
    // Attaches no model, so a test can look at the delegate without one and call attach() when it
    // needs it. The callbacks read the fixture's fields when called, so a test may change
    // onboarded later.
    AppDelegateTest()
    {
        AppDelegate::Shell shell;
        shell.markCleanExit = [this] { events << u"clean exit"_s; };
        shell.terminate = [this] { events << u"terminate"_s; };
        shell.openMain = [this](const QString& id) { events << u"open "_s + id; };
        shell.openerReady = [] { return true; };
        shell.openSettings = [this] { events << u"open settings"_s; };
        shell.becomeAccessory = [this] { events << u"accessory"_s; };
        shell.onboardingCompleted = [this] { return onboarded; };
        shell.urlScheme = u"orvane"_s;
        // The delegate gets only clock. Moving serverClock therefore lets the server answer
        // without bringing the pause bound any closer.
        delegate = std::make_unique<AppDelegate>(std::move(shell), clock);
    }

    void attach()
    {
        AppDelegate::Model access;
        access.hasActiveRecording = [this] { return recording; };
        // Records "pause" before it suspends and "paused" only after serverClock has moved on by
        // serverAnswersAfter. That delay is read when the pause starts, so a test can still set it
        // after attach().
        access.pauseForTermination = [this]() -> QCoro::Task<void> {
            events << u"pause"_s;
            co_await sleep(serverClock, serverAnswersAfter);
            events << u"paused"_s;
        };
        access.log = [this](const QString& line) { logs << line; };
        access.mainWindowSection = [this] { return section; };
        // Counts assignments, since the value alone cannot show whether an unchanged section was
        // written again.
        access.setMainWindowSection = [this](const QString& value) {
            section = value;
            ++sectionAssignments;
        };
        // Hands over a plain pointer; the fixture keeps ownership, so resetting model plays the
        // part of a model that goes away.
        delegate->attachModel(model.get(), std::move(access));
    }

    ManualClock clock;
    ManualClock serverClock;
    // Shorter than the 3 s bound named in the timeout's log line, so by default the server answers
    // in time.
    std::chrono::seconds serverAnswersAfter{2};
    std::unique_ptr<QObject> model = std::make_unique<QObject>();
    // Declared after the clocks and the model, so it is destroyed before them.
    std::unique_ptr<AppDelegate> delegate;
    bool recording = false;
    bool onboarded = true;
    QString section = u"newNote"_s;
    int sectionAssignments = 0;
    QStringList events;
    QStringList logs;
};

TEST_F(AppDelegateTest, QuittingWhileRecordingWaitsForThePauseThenRecordsACleanExit)
{
    attach();
    recording = true;
    // The pause has already begun when the reply comes back, which is why "pause" is expected
    // without any waiting.
    EXPECT_EQ(delegate->shouldTerminate(), AppDelegate::TerminateReply::later);
    EXPECT_EQ(events, QStringList{u"pause"_s});
    // A second request while the first waits starts nothing new.
    delegate->requestQuit();
    // Only the server's clock moves; clock stands still, so the bound cannot be what ends the
    // wait.
    serverClock.advance(2s);
    ASSERT_TRUE(waitUntil([&] { return events.contains(u"terminate"_s); }));
    // A single "pause" shows that the second request joined the first, and "clean exit" comes only
    // after "paused".
    EXPECT_EQ(events, (QStringList{u"pause"_s, u"paused"_s, u"clean exit"_s, u"terminate"_s}));
    EXPECT_TRUE(logs.isEmpty());
    EXPECT_FALSE(delegate->quitPending());
}

TEST_F(AppDelegateTest, AServerThatNeverAnswersHoldsTheQuitForTheBoundOnly)
{
    attach();
    recording = true;
    serverAnswersAfter = 3600s;
    delegate->requestQuit();
    // The alarm must be set before the clock moves: a bound that started counting after the
    // advance would end that much later.
    ASSERT_TRUE(waitUntil([&] { return clock.pendingAlarms() > 0; }));
    clock.advance(AppDelegate::pauseBound - 1ms);
    // The bound is still waiting a millisecond out, so the quit cannot have
    // gone on yet.
    EXPECT_EQ(clock.pendingAlarms(), 1u);
    // With a bound of 3 s the clock now stands at 2.999 s, leaving exactly 1 ms.
    EXPECT_EQ(clock.nextDeadline(), clock.now() + 1ms);
    EXPECT_TRUE(delegate->quitPending());
    EXPECT_EQ(events, QStringList{u"pause"_s});
    clock.advance(1ms);
    ASSERT_TRUE(waitUntil([&] { return events.contains(u"terminate"_s); }));
    // There is no "paused" here: the quit went on without the server's answer, and the log line
    // says so.
    EXPECT_EQ(events, (QStringList{u"pause"_s, u"clean exit"_s, u"terminate"_s}));
    EXPECT_EQ(logs, QStringList{u"pause on quit got no answer within 3 s \u2014 quitting; the unacknowledged audio stays "
                                u"queued for the next launch"_s});
}

TEST_F(AppDelegateTest, QuittingIdleOrWithoutAModelTerminatesAtOnce)
{
    // Without a model neither call records a clean exit, so events stays empty.
    EXPECT_EQ(delegate->shouldTerminate(), AppDelegate::TerminateReply::now);
    delegate->willTerminate();
    EXPECT_TRUE(events.isEmpty());

    attach();
    delegate->requestQuit();
    // With nothing recording, requestQuit() finishes before it returns, so no wait is needed.
    EXPECT_EQ(events, (QStringList{u"clean exit"_s, u"terminate"_s}));
    delegate->willTerminate();
    // willTerminate() marks the clean exit once more after requestQuit() already did, so the mark
    // has to bear being made twice.
    EXPECT_EQ(events.count(u"clean exit"_s), 2);

    // A model that went away counts as none.
    events.clear();
    model.reset();
    EXPECT_EQ(delegate->shouldTerminate(), AppDelegate::TerminateReply::now);
    EXPECT_TRUE(events.isEmpty());
}

TEST_F(AppDelegateTest, DeepLinksOpenWhatTheyName)
{
    // One link with the shell calls, log lines and section it must lead to. The loop starts each
    // case on newNote, so newNote in the last column means the section was left alone.
    struct Case {
        const char* url;
        QStringList events;
        QStringList logs;
        QString section;
    };
    // Section names are case-sensitive, so Notes is unknown, while path parts after the section,
    // such as 123, are ignored. A foreign host or scheme is logged as received and then dropped.
    const std::array cases{
        Case{"orvane://open/notes",
             {u"open main"_s},
             {u"deeplink: received orvane://open/notes"_s, u"deeplink: opening main on notes (model=true, opener=true)"_s},
             u"notes"_s},
        Case{"orvane://open/notes/123",
             {u"open main"_s},
             {u"deeplink: received orvane://open/notes/123"_s, u"deeplink: opening main on notes (model=true, opener=true)"_s},
             u"notes"_s},
        Case{"orvane://open/settings",
             {u"open settings"_s},
             {u"deeplink: received orvane://open/settings"_s, u"deeplink: opening settings window"_s},
             u"newNote"_s},
        Case{"orvane://open/Notes",
             {},
             {u"deeplink: received orvane://open/Notes"_s, u"deeplink: unknown section in orvane://open/Notes"_s},
             u"newNote"_s},
        Case{"orvane://open",
             {},
             {u"deeplink: received orvane://open"_s, u"deeplink: unknown section in orvane://open"_s},
             u"newNote"_s},
        Case{"orvane://elsewhere/notes", {}, {u"deeplink: received orvane://elsewhere/notes"_s}, u"newNote"_s},
        Case{"https://open/notes", {}, {u"deeplink: received https://open/notes"_s}, u"newNote"_s},
        // The sign-in's callback carries the authorization code: never logged.
        Case{"orvane://oauth/callback?code=secret&state=x", {}, {}, u"newNote"_s},
    };
    attach();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url);
        // One delegate serves all cases, so what the previous link left behind is cleared first.
        events.clear();
        logs.clear();
        section = u"newNote"_s;
        delegate->openURLs({QUrl(QString::fromLatin1(c.url))});
        EXPECT_EQ(events, c.events);
        EXPECT_EQ(logs, c.logs);
        EXPECT_EQ(section, c.section);
    }

    // The section already shows: no assignment, but the line and the window.
    events.clear();
    logs.clear();
    // The cases above assigned sections too, so the count starts again. Of the two links only
    // routines changes the section, giving 1, yet both open the main window.
    sectionAssignments = 0;
    section = u"trash"_s;
    delegate->openURLs({QUrl(u"orvane://open/trash"_s), QUrl(u"orvane://open/routines"_s)});
    EXPECT_EQ(sectionAssignments, 1);
    EXPECT_EQ(section, u"routines"_s);
    EXPECT_EQ(events, (QStringList{u"open main"_s, u"open main"_s}));
    EXPECT_EQ(logs.filter(u"deeplink: received "_s).size(), 2);

    // Without a model the windows still open, and nothing is logged.
    model.reset();
    events.clear();
    logs.clear();
    // The log callback came with the model, so it is gone too, while the shell's callbacks still
    // open the windows.
    delegate->openURLs({QUrl(u"orvane://open/notes"_s), QUrl(u"orvane://open/settings"_s)});
    EXPECT_EQ(events, (QStringList{u"open main"_s, u"open settings"_s}));
    EXPECT_TRUE(logs.isEmpty());
}

TEST_F(AppDelegateTest, ReopenAndTheLastWindowKeepTheApplicationInTheTray)
{
    // True means a window is already visible, so nothing opens. With false the main window opens,
    // or setup while onboarding is unfinished.
    EXPECT_TRUE(delegate->shouldHandleReopen(true));
    EXPECT_TRUE(events.isEmpty());
    EXPECT_TRUE(delegate->shouldHandleReopen(false));
    onboarded = false;
    EXPECT_TRUE(delegate->shouldHandleReopen(false));
    // Besides answering no, this call makes the application an accessory, the last entry in the
    // events below.
    EXPECT_FALSE(delegate->shouldTerminateAfterLastWindowClosed());
    EXPECT_EQ(events, (QStringList{u"open main"_s, u"open setup"_s, u"accessory"_s}));
}

TEST(DeepLink, TakesTheFirstPathComponentAsTheSection)
{
    // The doubled slash leaves an empty part that is skipped, so dictionary counts as the first
    // component and x is ignored.
    EXPECT_EQ(DeepLink::parse(QUrl(u"orvane://open//dictionary/x"_s), u"orvane"_s),
              (DeepLink{DeepLink::Kind::section, u"dictionary"_s}));
    EXPECT_EQ(DeepLink::parse(QUrl(u"orvane://open/sharedWithMe"_s), u"orvane"_s).kind, DeepLink::Kind::section);
    // The scheme must equal the one passed in, so a link for orvane is dropped where orvane-dev is
    // expected.
    EXPECT_EQ(DeepLink::parse(QUrl(u"orvane://open/notes"_s), u"orvane-dev"_s).kind, DeepLink::Kind::dropped);
}

} // namespace
} // namespace orvane
