/*
 * Covers the path from a recording stream to a meeting prompt: matching an identifier to the known
 * applications, describing a stream from its properties, choosing the answer to an accepted
 * prompt, and running the detector against a live sound server. The first three are tables of
 * cases that need no server. The server tests drive the detector's delays with a ManualClock while
 * streams really appear and vanish, so they alternate short waits for the server with small clock
 * steps. The events and log lines gathered by the fixture show what the detector did.
 */
#include "OrvaneDesktopAudioCore/MeetingDetection/MeetingDetector.h"
#include "OrvaneDesktopAudioCore/Capture/MicrophoneCapture.h"
#include "OrvaneDesktopAudioCore/MeetingDetection/MeetingPromptPolicy.h"
#include "OrvaneDesktopAudioCore/SoundServerTestTools.h"
#include "OrvanePlatform/ManualClock.h"
#include "support/RunTask.h"

#include <gtest/gtest.h>

#include <QCoreApplication>

#include <array>

namespace orvane {
namespace {

using namespace std::chrono_literals;

// A prefix counts only when it is the whole identifier or is followed by a dot: "zoom" matches
// itself but not "zoomer". Where several fit, the longest wins, so
// "com.google.Chrome.canary.helper" gives the canary entry although "com.google.Chrome" fits too.
TEST(KnownMeetingApp, MatchesTheLongestPrefixIgnoringCase)
{
    struct Case {
        const char* identifier;
        const char* displayName; // nullptr: no match
        // Expected in the spelling of the table entry, not of the identifier:
        // "com.microsoft.Teams" gives "com.microsoft.teams".
        const char* prefix;
    };
    const std::array cases{
        Case{"us.zoom.xos", "Zoom", "us.zoom.xos"},
        Case{"US.ZOOM.XOS", "Zoom", "us.zoom.xos"},
        Case{"us.zoom.xosx", nullptr, ""},
        Case{"com.google.Chrome.canary", "Chrome Canary", "com.google.Chrome.canary"},
        Case{"com.google.Chrome.canary.helper", "Chrome Canary", "com.google.Chrome.canary"},
        Case{"com.google.Chrome.helper.Renderer", "Chrome", "com.google.Chrome"},
        Case{"com.microsoft.teams2", "Microsoft Teams", "com.microsoft.teams2"},
        Case{"com.microsoft.teams.helper", "Microsoft Teams", "com.microsoft.teams"},
        Case{"com.apple.WebKit.GPU", "Safari (WebKit)", "com.apple.WebKit"},
        // Linux identities: Flatpak and desktop ids, binaries.
        Case{"us.zoom.Zoom", "Zoom", "us.zoom.Zoom"},
        Case{"zoom", "Zoom", "zoom"},
        Case{"com.microsoft.Teams", "Microsoft Teams", "com.microsoft.teams"},
        Case{"teams-for-linux", "Microsoft Teams", "teams-for-linux"},
        Case{"com.slack.Slack", "Slack", "com.slack.Slack"},
        Case{"Discord", "Discord", "discord"},
        Case{"org.mozilla.firefox", "Firefox", "org.mozilla.firefox"},
        Case{"firefox-esr", "Firefox", "firefox-esr"},
        Case{"chrome", "Chrome", "chrome"},
        Case{"com.google.Chrome", "Chrome", "com.google.Chrome"},
        Case{"msedge", "Edge", "msedge"},
        Case{"zoomer", nullptr, ""},
        Case{"parec", nullptr, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.identifier);
        const auto match = KnownMeetingApp::bestMatch(KnownMeetingApp::defaults(), QString::fromUtf8(c.identifier));
        if (!c.displayName) {
            EXPECT_FALSE(match);
            continue;
        }
        ASSERT_TRUE(match);
        EXPECT_EQ(match->displayName, QString::fromUtf8(c.displayName));
        EXPECT_EQ(match->bundleIdentifierPrefix, QString::fromUtf8(c.prefix));
    }
    EXPECT_EQ(KnownMeetingApp::defaults().front(),
              (KnownMeetingApp{QStringLiteral("us.zoom.xos"), QStringLiteral("Zoom"), KnownMeetingApp::Kind::dedicated}));
    // Ties the test to the order of defaults(): inserting an entry among the first ten can move
    // another one to index 9.
    EXPECT_EQ(KnownMeetingApp::defaults()[9].kind, KnownMeetingApp::Kind::browser);
}

TEST(MeetingDetector, DescribesAStreamByItsBestKnownIdentity)
{
    using Props = QHash<QString, QString>;
    struct Case {
        const char* name;
        Props properties;
        // Empty means that describe() returns no entry at all, as for a missing process id or the
        // id 0. A stream with a valid id but no identity still gives an entry, with bundle and
        // name empty.
        std::optional<std::int32_t> pid;
        std::optional<QString> bundle;
        std::optional<QString> displayName;
    };
    const std::array cases{
        Case{"flatpak id wins over the sandboxed binary",
             Props{{QStringLiteral("application.process.id"), QStringLiteral("42")},
                   {QStringLiteral("pipewire.access.portal.app_id"), QStringLiteral("us.zoom.Zoom")},
                   {QStringLiteral("application.process.binary"), QStringLiteral("zoom.real")},
                   {QStringLiteral("application.name"), QStringLiteral("ZOOM VoiceEngine")}},
             42, QStringLiteral("us.zoom.Zoom"), QStringLiteral("ZOOM VoiceEngine")},
        Case{"unknown desktop id falls back to the binary",
             Props{{QStringLiteral("application.process.id"), QStringLiteral("7")},
                   {QStringLiteral("application.id"), QStringLiteral("org.example.Thing")},
                   {QStringLiteral("application.process.binary"), QStringLiteral("chrome")}},
             7, QStringLiteral("chrome"), QStringLiteral("chrome")},
        Case{"nothing known keeps the first identity for the log",
             Props{{QStringLiteral("application.process.id"), QStringLiteral("9")},
                   {QStringLiteral("application.id"), QStringLiteral("org.example.Thing")},
                   {QStringLiteral("application.process.binary"), QStringLiteral("thing")}},
             9, QStringLiteral("org.example.Thing"), QStringLiteral("org.example.Thing")},
        Case{"no identity at all", Props{{QStringLiteral("application.process.id"), QStringLiteral("9")}}, 9, std::nullopt,
             std::nullopt},
        Case{"process id 0", Props{{QStringLiteral("application.process.id"), QStringLiteral("0")}}, std::nullopt, std::nullopt,
             std::nullopt},
        Case{"no process id (a module's stream)", Props{{QStringLiteral("application.name"), QStringLiteral("x")}}, std::nullopt,
             std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto entry = MeetingDetector::describe(c.properties, KnownMeetingApp::defaults());
        // Has to be an ASSERT: the code below dereferences c.pid once entry is known to hold a
        // value.
        ASSERT_EQ(entry.has_value(), c.pid.has_value());
        if (!entry)
            continue;
        EXPECT_EQ(entry->pid, *c.pid);
        EXPECT_EQ(entry->bundleIdentifier, c.bundle);
        EXPECT_EQ(entry->name, c.displayName);
    }
}

// Recording decides first: while it runs, the prompt is ignored whether ready or not. Only without
// a recording does ready choose between starting one and bringing the application to the front.
TEST(MeetingPromptPolicy, IgnoresWhileRecordingAndOtherwiseStartsOrBringsToFront)
{
    struct Case {
        bool ready;
        bool recording;
        MeetingPromptAcceptance expected;
    };
    const std::array cases{
        Case{true, true, MeetingPromptAcceptance::ignore},
        Case{false, true, MeetingPromptAcceptance::ignore},
        Case{true, false, MeetingPromptAcceptance::startQuickRecording},
        Case{false, false, MeetingPromptAcceptance::bringToFront},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.ready << c.recording);
        EXPECT_EQ(MeetingPromptPolicy::acceptance(c.ready, c.recording), c.expected);
    }
}

using test::FakeMeetingApp;

// Collects what a detector sends. The callbacks write into the fixture through this, so the
// detector is a local of the test body and is gone before the fixture is.
class MeetingDetectorOnServer : public ::testing::Test {
protected:
    ManualClock clock;
    std::vector<MeetingDetectorEvent> events;
    std::vector<Clock::duration> eventTimes;
    QStringList lines;

    std::function<void(const MeetingDetectorEvent&)> recorder()
    {
        return [this](const MeetingDetectorEvent& event) {
            events.push_back(event);
            // Stored together with the event, so eventTimes[i] is the manual clock's reading when
            // events[i] arrived.
            eventTimes.push_back(clock.now());
        };
    }
    std::function<void(const QString&)> logger()
    {
        return [this](const QString& line) { lines << line; };
    }

    // Moves the manual clock in small steps, letting the server's events in
    // between, until the condition holds or the span is used up.
    bool stepUntil(const std::function<bool()>& condition, Clock::duration span = 5s)
    {
        // Measured on the manual clock: the default 5 s is at most 50 steps of 100 ms, each
        // preceded by a wait of up to 20 ms for the server.
        const Clock::duration end = clock.now() + span;
        while (clock.now() < end) {
            if (test::waitUntil(condition, 20ms))
                return true;
            clock.advance(100ms);
        }
        // The last advance may have rung the alarm that fulfils the condition, so it is tested
        // once more.
        return condition();
    }

    // Counts logged scans, so it stays at 0 unless the detector was started with logger().
    qsizetype scans() const { return lines.filter(QStringLiteral("meeting-detector scan:")).size(); }

    // True for any recording stream on the server, so it says something about our own capture only
    // before a fake application records.
    static bool hasOwnStream() { return !test::sourceOutputIndexes().isEmpty(); }
};

TEST_F(MeetingDetectorOnServer, ReportsAMeetingAppOnceAboutASecondAfterItStartsRecordingAndWhenItExits)
{
    // Our own capture runs the whole time and must never be reported.
    MicrophoneCapture ownCapture(std::nullopt, 48000, false);
    ownCapture.start();
    ASSERT_TRUE(hasOwnStream());

    // The debounce comes first, then the poll interval, both in seconds, as the log line checked
    // below shows.
    MeetingDetector detector(KnownMeetingApp::defaults(), 1.0, 2.0, MeetingDetector::Dependencies{&clock, {}});
    detector.start(recorder(), logger());
    EXPECT_TRUE(lines.contains(QStringLiteral("meeting-detector: started (poll=2.0s, debounce=1.0s)")));
    // One scan with only our own capture present must pass without an event before the application
    // appears.
    ASSERT_TRUE(stepUntil([&] { return lines.filter(QStringLiteral("meeting-detector scan:")).size() >= 1; }));
    EXPECT_TRUE(events.empty());

    auto app = std::make_unique<FakeMeetingApp>(
        QStringList{QStringLiteral("application.name=Zoom Meeting"), QStringLiteral("application.id=us.zoom.Zoom")});
    const std::int32_t pid = app->pid();
    ASSERT_TRUE(test::waitUntil([&] {
        return test::pactl({QStringLiteral("list"), QStringLiteral("source-outputs")}).contains(QStringLiteral("us.zoom.Zoom"));
    }));
    // The clock stood still while the server was awaited, so this is also the detector's time when
    // the stream showed up.
    const Clock::duration appeared = clock.now();
    ASSERT_TRUE(stepUntil([&] { return !events.empty(); }));
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].kind, MeetingDetectorEvent::Kind::started);
    EXPECT_EQ(events[0].pid, pid);
    EXPECT_EQ(events[0].detection.bundleIdentifier, QStringLiteral("us.zoom.Zoom"));
    EXPECT_EQ(events[0].detection.displayName, QStringLiteral("Zoom"));
    const double delay = std::chrono::duration<double>(eventTimes[0] - appeared).count();
    std::printf("started after %.1f s of the detector's clock\n", delay);
    // The lower bound is the 1.0 s debounce less one 100 ms clock step; the upper bound is the
    // debounce plus one full 2.0 s poll.
    EXPECT_GE(delay, 0.9);
    EXPECT_LE(delay, 3.0);

    // Staying qualified gives no further event across polls: each scan
    // reports synchronously, so once two more have run, any event they
    // would give is in.
    const qsizetype scansBefore = scans();
    ASSERT_TRUE(stepUntil([&] { return scans() >= scansBefore + 2; }, 10s));
    EXPECT_EQ(events.size(), 1u);

    app->exit();
    ASSERT_TRUE(stepUntil([&] { return events.size() >= 2; }));
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[1], MeetingDetectorEvent::stopped(pid, QStringLiteral("us.zoom.Zoom")));

    // The trailing space keeps a process id of 12 from matching a line about 123.
    const QString ownPid = QStringLiteral("pid=") + QString::number(QCoreApplication::applicationPid()) + QLatin1Char(' ');
    EXPECT_TRUE(lines.filter(ownPid).isEmpty());
    EXPECT_FALSE(lines.filter(QStringLiteral("bundle=us.zoom.Zoom name=Zoom Meeting")).isEmpty());
    detector.stop();
    ownCapture.stop();
}

TEST_F(MeetingDetectorOnServer, SendsNothingAfterStopEvenWithAScanPending)
{
    MeetingDetector detector(KnownMeetingApp::defaults(), 1.0, 2.0, MeetingDetector::Dependencies{&clock, {}});
    detector.start(recorder(), logger());
    // Only the binary is given here, so the later detection has to come from that property.
    FakeMeetingApp app({QStringLiteral("application.process.binary=slack")});
    ASSERT_TRUE(test::waitUntil([&] {
        return test::pactl({QStringLiteral("list"), QStringLiteral("source-outputs")})
            .contains(QStringLiteral("application.process.binary = \"slack\""));
    }));
    // The clock has not moved since start(), so neither the 1 s debounce nor the 2 s poll has come
    // due yet.
    detector.stop();
    EXPECT_FALSE(detector.isStarted());
    // Scans run only from the detector's alarms: with the pending scan and
    // the poll withdrawn, nothing is left to ring when the clock passes
    // both moments.
    ASSERT_TRUE(test::waitUntil([&] { return clock.pendingAlarms() == 0; }));
    const qsizetype scansAtStop = scans();
    // 4 s passes both the 1 s and the 2 s moment, so an alarm left behind would ring here and add
    // a scan line.
    clock.advance(4s);
    EXPECT_EQ(clock.pendingAlarms(), 0u);
    EXPECT_EQ(scans(), scansAtStop);
    EXPECT_TRUE(events.empty());

    // A new start reports the running application again.
    detector.start(recorder(), logger());
    ASSERT_TRUE(stepUntil([&] { return !events.empty(); }));
    EXPECT_EQ(events[0].detection.displayName, QStringLiteral("Slack"));
    detector.stop();
}

} // namespace
} // namespace orvane
