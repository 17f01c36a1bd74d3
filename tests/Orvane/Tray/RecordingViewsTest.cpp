// The recording surfaces in real windows on the test session's X server,
// driven by clicks through the real recording coordinator against the
// back-end peer, with tone captures.
#include "OrvaneAppCore/Application/RecordingPillState.h"
#include "OrvaneAudioCore/RecordingDurationFormatter.h"
#include "OrvaneClient/Network/ConnectivityMonitor.h"
#include "OrvaneClient/Network/OfflineSimulation.h"
#include "OrvaneDesign/Tokens/OrvaneDesign.h"
#include "OrvaneDesktopAppCore/MicDeviceStore.h"
#include "OrvanePlatform/UserDefaults.h"
#include "OrvaneRecordingCore/Status/PostStopProcessingTracker.h"
#include "Tray/FlowWave.h"
#include "Orvane/Tray/StillWaves.h"
#include "Tray/LiveRecording.h"
#include "Tray/MeetingPromptCoordinator.h"
#include "Tray/MicrophoneMenuModel.h"
#include "Tray/FloatingWindowAbilities.h"
#include "Tray/PillPlacementSettings.h"
#include "Tray/RecordingBannerModel.h"

#include "Orvane/Tray/ViewDriver.h"
#include "OrvaneAppCore/Application/RecordingRig.h"
#include "OrvaneRecordingCore/ToneCapture.h"
#include "support/AccessibilityBus.h"
#include "support/LoggedMessages.h"
#include "support/ViewShots.h"

#include <QGuiApplication>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQmlProperty>
#include <QQuickView>
#include <QRegularExpression>
#include <QScreen>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <array>

namespace orvane {
namespace {

using namespace std::chrono_literals;
using namespace Qt::StringLiterals;
using test::clickItem;
using test::itemNamed;
using test::runTask;
using test::shows;
using test::textOf;
using test::waitUntil;

// Addresses a single QML file of the tray module in the binary's resources, so a view can load it
// as its root without a QML import.
const QUrl trayView(const QString& file)
{
    return QUrl(u"qrc:/qt-project.org/imports/Orvane/Tray/"_s + file);
}

// The test's own views that put tray parts together.
const QUrl preview(const QString& file)
{
    return QUrl(u"qrc:/previews/"_s + file);
}

// Joins the real recording coordinator, the floating panel, the pill's state and the live
// recording as the tests need them. Members are destroyed in reverse order of declaration, and
// that order matters: the windows go before the models they show, the live recording and the
// pill's state before the panel and the rig they point into, and the rig before its peer and
// capture provider.
class RecordingViews : public ::testing::Test {
protected:
    RecordingViews()
    {
        OrvaneDesign::registerFonts();
        RecordingPillState::Hooks pillHooks;
        // The pill is switched on for each test, so a started recording brings it up in the panel.
        pillHooks.pillEnabled = [] { return true; };
        pill = std::make_unique<RecordingPillState>(RecordingPillState::Services{rig.session.get(), rig.recording.get(), &panel,
                                                                                 rig.commands.get(), rig.postStop.get(),
                                                                                 &SystemClock::wall()},
                                                    std::move(pillHooks), RecordingPillState::State{});
        // The coordinator's events drive the pill's state, which in turn changes the panel's mode:
        // a start leads to the recording pill, the beginning of the stop to the finishing pill.
        // Both handlers look the pill up through the fixture when they run.
        rig.recording->onStarted = [this](const QString& s, const QString& i) { pill->handleStarted(s, i); };
        rig.recording->onFinishing = [this] { pill->handleFinishing(); };
        // The panel hides before the stop begins. The other way round, the hiding could take away
        // the finishing pill that the stop brings up.
        panel.callbacks().onStopRecordingTapped = [this] {
            panel.hide();
            live->stop();
        };
        // Asked for when the panel places itself, so a test moves the panel by setting the member
        // and then calling position().
        panel.callbacks().placement = [this] { return placement; };

        // What the section, the banner and the header act through. Discard and park go to the
        // commands, while stop goes through the pill's state, so a stop from any of these views
        // takes the same path as one from the pill.
        LiveRecording::Sources sources;
        sources.session = rig.session.get();
        sources.recording = rig.recording.get();
        sources.startedAt = [this] { return pill->recordingStartedAt(); };
        sources.stop = [this] { return pill->stopRecording(); };
        sources.discard = [this] { return rig.commands->discardRecording(); };
        sources.park = [this] { return rig.commands->parkRecordingForLater(); };
        // No notes window exists here. Recording the requested id is enough to show that the click
        // came through.
        sources.showRecordingInNotes = [this](const QString& id) { shownInNotes << id; };
        live = std::make_unique<LiveRecording>(sources);
    }

    void startRecording()
    {
        // Runs the start to its end, so the recording is active when this returns. From then on
        // provider->last is that recording's capture, which the tests use to feed tone, set levels
        // and change the source health.
        const RecordingActionOutcome outcome = runTask(rig.commands->startRecording(), 60s);
        ASSERT_EQ(outcome.kind, RecordingActionOutcome::Kind::ok) << outcome.reason.toStdString();
        ASSERT_TRUE(provider->last);
    }

    // Real seconds of tone reach the peer, so the captured time grows.
    void feedTone(double seconds)
    {
        runTask(provider->last->feed(seconds), 30s);
        // Waits up to ten seconds for the captured time to pass the value read after feeding. The
        // result of the wait is not checked here; the callers judge the elapsed text themselves.
        const double before = rig.recording->capturedElapsed();
        waitUntil([&] { return rig.recording->capturedElapsed() > before; }, 10s);
    }

    // Loads one QML file in a window of its own and returns it shown and active. It returns a
    // value, which rules out fatal assertions, so a file that fails to load is reported with its
    // first error and the function goes on.
    std::unique_ptr<QQuickView> view(const QUrl& source, const QVariantMap& properties, QSize size)
    {
        auto window = std::make_unique<QQuickView>();
        // The root item follows the window, so a later resize lays the view out anew.
        window->setResizeMode(QQuickView::SizeRootObjectToView);
        // Initial properties apply to the next load, so they have to be set before the source. A
        // required property set afterwards would already have failed the load.
        window->setInitialProperties(properties);
        window->setSource(source);
        EXPECT_EQ(window->status(), QQuickView::Ready) << window->errors().value(0).toString().toStdString();
        window->resize(size);
        window->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        // Key presses need the active window, and the focus tests need to know which window held
        // the focus before the panel appeared.
        window->requestActivate();
        EXPECT_TRUE(QTest::qWaitForWindowActive(window.get()));
        return window;
    }

    // The live recording in the panel's section, the banner and the pill.
    void showLiveViews()
    {
        // Needs a running recording: the panel has a window, and the pill's model as its content,
        // once the start has put the pill up.
        ASSERT_TRUE(panel.window());
        pillModel = qobject_cast<RecordingPillModel*>(panel.content());
        ASSERT_TRUE(pillModel);
        sectionWindow =
            view(preview(u"RecordingSectionPreview.qml"_s), {{u"live"_s, QVariant::fromValue(live.get())}}, QSize(348, 360));
        // Kept in the fixture and not in this function, because the banner's window holds a
        // pointer to it after the function returns.
        banner = std::make_unique<RecordingBannerModel>(*live, nullptr);
        banner->setBar(RecordingBannerRule::Bar::live());
        bannerWindow =
            view(trayView(u"RecordingBanner.qml"_s), {{u"banner"_s, QVariant::fromValue(banner.get())}}, QSize(640, 48));
        // Has the pill's model take in the current state now, so that the tests need not wait for
        // its own clock.
        pillModel->tick();
    }

    // The network as the system reports it, set by hand; the back-end peer
    // stays reachable on loopback.
    OfflineSimulation noSimulation;
    ConnectivityMonitor connectivity{noSimulation, false};
    test::BackendPeer peer;
    // Shared with the rig. The tests keep their own hold on it to reach the capture the
    // coordinator is using and to count microphone switches.
    std::shared_ptr<test::ToneCaptureProvider> provider = std::make_shared<test::ToneCaptureProvider>();
    test::RecordingRig rig{peer, provider};
    MeetingPromptCoordinator panel;
    PillPlacement placement = PillPlacement::top;
    std::unique_ptr<RecordingPillState> pill;
    std::unique_ptr<LiveRecording> live;
    QStringList shownInNotes;
    // What showLiveViews() shows.
    RecordingPillModel* pillModel = nullptr;
    std::unique_ptr<QQuickView> sectionWindow;
    std::unique_ptr<RecordingBannerModel> banner;
    std::unique_ptr<QQuickView> bannerWindow;
};

TEST_F(RecordingViews, ThePanelSectionShowsTheRecordingAndPausesResumesAndStopsIt)
{
    // Exposure, activation and pointer handling are tested against a real X server, so a run on
    // another platform plugin stops here.
    ASSERT_EQ(QGuiApplication::platformName(), u"xcb"_s);
    startRecording();
    auto window =
        view(preview(u"RecordingSectionPreview.qml"_s), {{u"live"_s, QVariant::fromValue(live.get())}}, QSize(348, 360));
    // The QML clock that refreshes the elapsed text. Invoking its tick by hand makes the text
    // current at a known moment.
    QObject* recordingClock = window->rootObject()->findChild<QObject*>(u"recordingClock"_s);
    ASSERT_TRUE(recordingClock);

    EXPECT_EQ(textOf(*window, "statusText"), u"Tar opp"_s);
    EXPECT_EQ(textOf(*window, "elapsedText"), u"00:00"_s);
    feedTone(2.5);
    QMetaObject::invokeMethod(recordingClock, "tick");
    EXPECT_NE(textOf(*window, "elapsedText"), u"00:00"_s);

    // The wave swells with a tone and lies flat in silence.
    auto* wave = qobject_cast<FlowWaveItem*>(itemNamed(*window, "wave"));
    ASSERT_TRUE(wave);
    EXPECT_TRUE(wave->animating());
    // The level shown is not the raw level: 0.3 has to come out above 0.9, and further down 0.05
    // above 0.5, so quiet speech still moves the wave. The wave's amplitude follows the level with
    // a delay, hence the separate waits.
    provider->last->sendLevel(0.3f, 0);
    EXPECT_TRUE(waitUntil([&] { return live->level() > 0.9; }, 5s));
    EXPECT_TRUE(waitUntil([&] { return wave->amplitude() > 0.5; }, 5s));
    provider->last->sendLevel(0, 0);
    EXPECT_TRUE(waitUntil([&] { return live->level() == 0 && wave->amplitude() < 0.1; }, 5s));

    // One button does both: it pauses now and its label turns to "Fortsett", and the same click
    // further down resumes.
    ASSERT_TRUE(clickItem(*window, "pauseButton"));
    EXPECT_TRUE(rig.recording->isPaused());
    EXPECT_EQ(textOf(*window, "statusText"), u"Pauset"_s);
    EXPECT_EQ(textOf(*window, "pauseButton"), u"Fortsett"_s);
    QMetaObject::invokeMethod(recordingClock, "tick");
    // While paused the captured time stands still, so the text can be compared exactly. It must
    // show the captured time and not the time since the start.
    EXPECT_EQ(textOf(*window, "elapsedText"), RecordingDurationFormatter::format(rig.recording->capturedElapsed()));
    test::writeViewShots(*window, u"tray-recording-paused"_s, {{u"small"_s, QSize(348, 360)}, {u"large"_s, QSize(520, 420)}}, test::TextLayoutCheck::on);
    ASSERT_TRUE(clickItem(*window, "pauseButton"));
    EXPECT_FALSE(rig.recording->isPaused());

    // Discard asks first; "Avbryt" leaves the recording alone.
    ASSERT_TRUE(clickItem(*window, "discardButton"));
    // The first click opens the question and nothing more. The recording is checked again after
    // the cancel, since a discard at either click would have ended it.
    EXPECT_TRUE(shows(*window, "discardConfirmation"));
    test::writeViewShots(*window, u"tray-recording-discard"_s, {{u"small"_s, QSize(348, 460)}, {u"large"_s, QSize(520, 500)}}, test::TextLayoutCheck::on);
    ASSERT_TRUE(clickItem(*window, "cancelDiscard"));
    EXPECT_FALSE(shows(*window, "discardConfirmation"));
    EXPECT_TRUE(rig.recording->hasActiveRecording());

    // Brings the wave up again, so the last pictures show a recording with sound.
    provider->last->sendLevel(0.05f, 0);
    EXPECT_TRUE(waitUntil([&] { return live->level() > 0.5; }, 5s));
    test::writeViewShots(*window, u"tray-recording"_s, {{u"small"_s, QSize(348, 360)}, {u"large"_s, QSize(520, 420)}}, test::TextLayoutCheck::on);
    ASSERT_TRUE(clickItem(*window, "stopButton"));
    // The click starts a stop that goes on in the background, so its end is waited for.
    EXPECT_TRUE(waitUntil([&] { return !rig.recording->hasActiveRecording(); }, 30s));
}

TEST_F(RecordingViews, ThePillAndTheBannerPauseResumeAndStop)
{
    startRecording();
    // The start alone brought the panel here: the coordinator reported it, the pill's state
    // handled it, and the panel took the recording mode.
    ASSERT_EQ(panel.currentMode(), FloatingPanel::Mode::recording());
    QQuickView* pillWindow = panel.window();
    ASSERT_TRUE(pillWindow);
    EXPECT_TRUE(QTest::qWaitForWindowExposed(pillWindow));

    // The banner of the main window, in a window of its own here.
    RecordingBannerModel banner(*live, nullptr);
    banner.setBar(RecordingBannerRule::Bar::live());
    auto window = view(trayView(u"RecordingBanner.qml"_s), {{u"banner"_s, QVariant::fromValue(&banner)}}, QSize(640, 48));
    // The banner's window took the activation in view() and must keep it although the pill is on
    // screen. The clicks on the pill below work without it being active.
    EXPECT_FALSE(pillWindow->isActive());

    feedTone(1.5);
    auto* pillModel = qobject_cast<RecordingPillModel*>(panel.content());
    ASSERT_TRUE(pillModel);
    pillModel->tick();
    EXPECT_NE(pillModel->elapsedText(), u"00:00"_s);
    ASSERT_TRUE(clickItem(*pillWindow, "pillPause"));
    EXPECT_TRUE(rig.recording->isPaused());
    // The pause was set in the coordinator, and the model's tick carries it into the dot's colour:
    // yellow while paused.
    pillModel->tick();
    EXPECT_EQ(pillModel->dotColorName(), u"yellow"_s);
    test::writeViewShots(*pillWindow, u"pill-paused"_s, {{u"own"_s, panel.lastContentSize()}}, test::TextLayoutCheck::on);

    // Paused: the banner offers to continue later.
    EXPECT_TRUE(shows(*window, "bannerPark"));
    test::writeViewShots(*window, u"banner-paused"_s, {{u"small"_s, QSize(560, 48)}, {u"large"_s, QSize(1200, 48)}}, test::TextLayoutCheck::on);
    // The pill paused the recording and the banner resumes it. Both views act on the same
    // coordinator, so neither may keep a pause state of its own.
    ASSERT_TRUE(clickItem(*window, "bannerPause"));
    EXPECT_FALSE(rig.recording->isPaused());
    EXPECT_FALSE(shows(*window, "bannerPark"));
    pillModel->tick();
    test::writeViewShots(*pillWindow, u"pill"_s, {{u"own"_s, panel.lastContentSize()}}, test::TextLayoutCheck::on);
    test::writeViewShots(*window, u"banner-live"_s, {{u"small"_s, QSize(560, 48)}, {u"large"_s, QSize(1200, 48)}}, test::TextLayoutCheck::on);

    ASSERT_TRUE(clickItem(*window, "goToRecording"));
    // The click went through the live recording to showRecordingInNotes, once.
    EXPECT_EQ(shownInNotes.size(), 1);

    // Stop from the pill: the finishing pill follows until the stop settles.
    ASSERT_TRUE(clickItem(*pillWindow, "pillStop"));
    EXPECT_TRUE(waitUntil([&] { return panel.currentMode() == FloatingPanel::Mode::finishing(); }, 30s));
    // A fast stop may already have removed the finishing pill, so its focus and picture are
    // checked while it is still there.
    if (panel.window() && panel.currentMode() == FloatingPanel::Mode::finishing()) {
        EXPECT_FALSE(panel.window()->isActive());
        test::writeViewShots(*panel.window(), u"pill-finishing"_s, {{u"own"_s, panel.lastContentSize()}}, test::TextLayoutCheck::on);
    }
    EXPECT_TRUE(waitUntil([&] { return !rig.recording->hasActiveRecording(); }, 30s));
    // Either the banner shows the step of the stop, or the session has already left the finishing
    // phase and there is no step to show.
    EXPECT_TRUE(shows(*window, "bannerStep") || rig.session->phase().kind() != SessionPhase::Kind::finishing);
}

// The keyboard alone stops a recording from the banner: Tab reaches its
// "Stopp opptak" and Return presses it. A screen reader tells the pill's
// window from the program's others by its name.
TEST_F(RecordingViews, TheBannersStopIsReachedWithTabAndPressedWithReturn)
{
    const std::unique_ptr<test::AccessibilityBus> screenReader = test::AccessibilityBus::ofThisProcess();
    startRecording();
    ASSERT_TRUE(panel.window());
    EXPECT_TRUE(QTest::qWaitForWindowExposed(panel.window()));
    const std::optional<test::AccessibilityBus::Node> pillFrame =
        screenReader->named(u"Opptakspille"_s, test::AccessibilityBus::frame);
    // The frame is looked up by name and role, as a screen reader would tell the windows apart.
    // The search below starts from it, so an item with the same name in another window does not
    // count.
    ASSERT_TRUE(pillFrame) << "no window named so";
    EXPECT_TRUE(screenReader->find([&](const auto& node) { return screenReader->name(node) == u"Gå til opptaket"_s; },
                                   pillFrame));

    RecordingBannerModel banner(*live, nullptr);
    banner.setBar(RecordingBannerRule::Bar::live());
    auto window = view(trayView(u"RecordingBanner.qml"_s), {{u"banner"_s, QVariant::fromValue(&banner)}}, QSize(640, 48));
    QQuickItem* stop = itemNamed(*window, "bannerStop");
    ASSERT_TRUE(stop);
    // Tabs until the button has the focus instead of counting stops, so another button in front of
    // it does not break the test. Ten presses end the loop if the focus does not get there, and
    // the assertion after it reports that.
    for (int presses = 0; presses < 10 && window->activeFocusItem() != stop; ++presses)
        QTest::keyClick(window.get(), Qt::Key_Tab);
    ASSERT_EQ(window->activeFocusItem(), stop);
    // Reaching the button must not press it: the recording still runs until Return.
    EXPECT_TRUE(rig.recording->hasActiveRecording());
    QTest::keyClick(window.get(), Qt::Key_Return);
    EXPECT_TRUE(waitUntil([&] { return !rig.recording->hasActiveRecording(); }, 30s));
}

// While a recording starts, the banner shows its live form: the red dot
// blinking, the time that cannot be clicked yet, pause and stop offered. A
// stop then has nothing to stop; the start goes on and records.
TEST_F(RecordingViews, TheBannerShowsAStartingRecordingInItsLiveForm)
{
    // The back-end holds its answers, which keeps the start in its waiting phase for as long as
    // the test needs.
    peer.freeze(true);
    // The coroutine runs up to its first wait inside this call, so the phase can be read on the
    // next line. The task is kept, because its outcome is collected once the peer answers again.
    QCoro::Task<RecordingActionOutcome> waiting = rig.commands->startRecording();
    ASSERT_EQ(rig.session->phase().kind(), SessionPhase::Kind::startingRecording);
    // Wait until the start's request has reached the peer, so the views below see a start that
    // really hangs on the back-end.
    ASSERT_TRUE(waitUntil([&] { return peer.frozenRequests() == 1; }, 10s));

    RecordingBannerModel banner(*live, nullptr);
    banner.setBar(RecordingBannerRule::Bar::live());
    auto window = view(trayView(u"RecordingBanner.qml"_s), {{u"banner"_s, QVariant::fromValue(&banner)}}, QSize(640, 48));
    ASSERT_TRUE(shows(*window, "goToRecording"));
    // Shown but disabled: the time already has its place, and there is no recording to go to yet.
    EXPECT_FALSE(itemNamed(*window, "goToRecording")->isEnabled());
    EXPECT_TRUE(shows(*window, "bannerDot"));
    EXPECT_TRUE(shows(*window, "bannerPause"));
    EXPECT_TRUE(shows(*window, "bannerStop"));
    EXPECT_FALSE(shows(*window, "bannerPark"));
    EXPECT_FALSE(shows(*window, "bannerStep"));
    // The dot blinks while the start runs.
    QObject* clock = window->rootObject()->findChild<QObject*>(u"bannerClock"_s);
    ASSERT_TRUE(clock);
    // Read before the tick, because the check is that the opacity changes and not that it has a
    // certain value.
    const double before = itemNamed(*window, "bannerDot")->opacity();
    QMetaObject::invokeMethod(clock, "tick");
    EXPECT_TRUE(waitUntil([&] { return itemNamed(*window, "bannerDot")->opacity() != before; }, 5s));
    test::writeViewShots(*window, u"banner-starting"_s, {{u"small"_s, QSize(560, 48)}, {u"large"_s, QSize(1200, 48)}},
                         test::TextLayoutCheck::on);

    // "Stopp" while nothing records yet: nothing to stop, the start goes on.
    ASSERT_TRUE(clickItem(*window, "bannerStop"));
    // Lets anything the click queued run first. Without it the phase could be unchanged merely
    // because the stop had not been handled yet.
    QCoreApplication::processEvents();
    EXPECT_EQ(rig.session->phase().kind(), SessionPhase::Kind::startingRecording);

    peer.freeze(false);
    // The held start now runs to its end. An ok outcome shows that the earlier press on stop
    // neither cancelled it nor was kept for later.
    const RecordingActionOutcome started = runTask(std::move(waiting), 60s);
    ASSERT_EQ(started.kind, RecordingActionOutcome::Kind::ok) << started.reason.toStdString();
    EXPECT_TRUE(rig.recording->hasActiveRecording());
    EXPECT_TRUE(waitUntil([&] { return itemNamed(*window, "goToRecording")->isEnabled(); }, 5s));
    // Ends the recording before the fixture is taken down.
    runTask(rig.commands->discardRecording(), 60s);
}

namespace {

// The help the floating panel shows while the pointer rests on the item of
// that name: the text of its tip window, or nothing when none shows.
QString floatingTipOver(QQuickView& view, const char* name)
{
    // An item that is missing gives a null string, which no expected help text equals, so the
    // caller's comparison fails.
    QQuickItem* item = itemNamed(view, name);
    if (!item)
        return QString();
    // Rests the pointer on the item's middle, in the window's own coordinates. No press is sent
    // and the view need not be active.
    QTest::mouseMove(&view, item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint());
    QString text;
    waitUntil(
        [&] {
            // The tip is a top-level window of its own and not an item of the panel, so it is
            // looked for among the program's windows. Comparing its target keeps a tip still
            // standing at another button from being taken for this one.
            for (QWindow* window : QGuiApplication::topLevelWindows()) {
                auto* tip = qobject_cast<QQuickWindow*>(window);
                if (tip && tip->objectName() == u"floatingTip"_s && tip->isVisible() &&
                    tip->property("target").value<QQuickItem*>() == item) {
                    text = textOf(*tip, "floatingTipText");
                    return true;
                }
            }
            return false;
        },
        5s);
    // The pointer leaves the panel: the tip goes.
    QTest::mouseMove(&view, QPoint(-20, -20));
    // Still null if no tip for this item appeared within five seconds.
    return text;
}

// Where the pill's pause and stop buttons are on the screen: what a click
// aimed a moment ago hits.
std::array<QPoint, 2> pillButtonsOnScreen(QQuickView& pill)
{
    std::array<QPoint, 2> centres;
    const std::array names{"pillPause", "pillStop"};
    for (std::size_t i = 0; i < names.size(); ++i) {
        QQuickItem* button = itemNamed(pill, names[i]);
        if (!button)
            return {};
        // The window's position is part of the sum: a pill at (800, 6) with a button centred at
        // (40, 15) gives (840, 21). A moved window shows up just as a moved button does.
        centres[i] = pill.position() + button->mapToScene(QPointF(button->width() / 2, button->height() / 2)).toPoint();
    }
    return centres;
}

} // namespace

// The panel's socket badge says "Offline" while the recording's realtime
// connection is down, and only then: the network's state alone shows
// nothing. The banner has no badge; the pill has no word for it.
TEST_F(RecordingViews, WhileTheSocketIsDownThePanelsBadgeSaysOffline)
{
    startRecording();
    // The helper's assertions are fatal only inside it; this wrapper ends the test too, before the
    // null windows are used.
    ASSERT_NO_FATAL_FAILURE(showLiveViews());
    QQuickView* pillWindow = panel.window();
    // The test takes the section's window over, so it closes when the body ends, ahead of the
    // fixture's members. The banner's window stays with the fixture.
    auto section = std::move(sectionWindow);
    // The starting point: connected and no badge, so the badge that appears later comes from the
    // outage.
    ASSERT_TRUE(rig.recording->socketConnected());
    EXPECT_FALSE(shows(*section, "socketBadge"));
    const QSize pillSize = panel.lastContentSize();

    // The network reported gone while the socket still runs: no badge.
    connectivity.reportPath(false);
    ASSERT_TRUE(waitUntil([&] { return connectivity.isOffline(); }, 2s));
    // Gives the view a chance to react to the report. Otherwise a badge that was about to appear
    // would go unnoticed.
    QCoreApplication::processEvents();
    EXPECT_FALSE(shows(*section, "socketBadge"));
    connectivity.reportPath(true);

    // The back-end cut off: the socket goes down.
    peer.outage(true);
    // The loss has to be noticed by the recording's own connection, so this wait is far longer
    // than the one for the badge that follows from it.
    ASSERT_TRUE(waitUntil([&] { return !rig.recording->socketConnected(); }, 30s));
    EXPECT_TRUE(waitUntil([&] { return shows(*section, "socketBadge"); }, 2s));
    EXPECT_EQ(itemNamed(*section, "socketBadge")->property("connected").toBool(), false);
    QStringList badgeTexts;
    // Walks the badge and its descendants and gathers each text that is not empty, visible or not.
    // It is a std::function because it calls itself.
    const std::function<void(QQuickItem*)> collect = [&](QQuickItem* item) {
        if (const QVariant text = item->property("text"); text.isValid() && !text.toString().isEmpty())
            badgeTexts << text.toString();
        for (QQuickItem* child : item->childItems())
            collect(child);
    };
    collect(itemNamed(*section, "socketBadge"));
    // Comparing the whole list shows that "Offline" is there and that no second text stands beside
    // it.
    EXPECT_EQ(badgeTexts, QStringList{u"Offline"_s});
    // Nothing of it in the banner or the pill, which keeps its size.
    pillModel->tick();
    QCoreApplication::processEvents();
    for (const char* name : {"bannerOffline", "socketBadge"})
        EXPECT_FALSE(shows(*bannerWindow, name)) << name;
    EXPECT_EQ(pillModel->statusWord(), QString());
    // The size was taken while connected. A different one would mean the pill had made room for a
    // word about the socket.
    EXPECT_EQ(panel.lastContentSize(), pillSize);
    test::writeViewShots(*section, u"tray-recording-offline"_s, {{u"small"_s, QSize(348, 360)}, {u"large"_s, QSize(520, 420)}}, test::TextLayoutCheck::on);
    test::writeViewShots(*bannerWindow, u"banner-socket-down"_s, {{u"small"_s, QSize(560, 48)}, {u"large"_s, QSize(1200, 48)}}, test::TextLayoutCheck::on);

    peer.outage(false);
    // Reconnecting takes its own time; once the socket is back the badge has to go without any
    // other event.
    EXPECT_TRUE(waitUntil([&] { return rig.recording->socketConnected(); }, 60s));
    EXPECT_TRUE(waitUntil([&] { return !shows(*section, "socketBadge"); }, 2s));
}

// The pill's buttons tell their help while the pointer rests on them.
TEST_F(RecordingViews, ThePillsButtonsTellTheirHelp)
{
    startRecording();
    QQuickView* pillWindow = panel.window();
    ASSERT_TRUE(pillWindow);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(pillWindow));
    // The pill cannot be given the focus, so its help has to come from the pointer alone.
    EXPECT_TRUE(pillWindow->flags().testFlag(Qt::WindowDoesNotAcceptFocus));
    auto* model = qobject_cast<RecordingPillModel*>(panel.content());
    ASSERT_TRUE(model);
    model->tick();
    EXPECT_EQ(floatingTipOver(*pillWindow, "pillPause"), u"Pause opptak"_s);
    EXPECT_EQ(floatingTipOver(*pillWindow, "pillStop"), u"Stopp opptak"_s);
    // Pauses in the coordinator and not through the button, so the pointer plays no part. The tick
    // then turns the button's help from pausing to continuing.
    rig.recording->togglePause();
    model->tick();
    EXPECT_EQ(floatingTipOver(*pillWindow, "pillPause"), u"Fortsett opptak"_s);
    rig.recording->togglePause();
}

TEST_F(RecordingViews, WhileASourceIsGoneThePanelThePillAndTheBannerSaySo)
{
    startRecording();
    // Both sources: without the microphone the system audio is still recorded.
    rig.recording->setCaptureMode(CaptureSourceMode::both);
    ASSERT_NO_FATAL_FAILURE(showLiveViews());
    QQuickView* pillWindow = panel.window();
    auto section = std::move(sectionWindow);
    EXPECT_FALSE(shows(*bannerWindow, "bannerCaptureWarning"));
    EXPECT_FALSE(shows(*pillWindow, "pillCaptureWarning"));
    EXPECT_EQ(itemNamed(*section, "statusText")->property("text").toString(), u"Tar opp"_s);

    // The microphone goes: the system audio is still recorded.
    provider->last->health = {false, true};
    ASSERT_TRUE(waitUntil([&] { return rig.recording->microphoneMissing(); }, 10s));
    EXPECT_TRUE(live->captureWarning().startsWith(u"Mikrofonen er borte"_s));
    EXPECT_TRUE(waitUntil([&] { return shows(*bannerWindow, "bannerCaptureWarning"); }, 2s));
    // Losing one of two sources is a warning and not a stop, so the status keeps saying that it
    // records.
    EXPECT_EQ(itemNamed(*section, "statusText")->property("text").toString(), u"Tar opp"_s);
    // Size and button positions are taken before the tick that brings the warning into the pill.
    // They must be the same afterwards, or a click aimed at pause could land on stop.
    const QSize pillSize = panel.lastContentSize();
    const std::array<QPoint, 2> buttons = pillButtonsOnScreen(*pillWindow);
    pillModel->tick();
    EXPECT_TRUE(waitUntil([&] { return shows(*pillWindow, "pillCaptureWarning"); }, 2s));
    EXPECT_EQ(pillModel->captureLabel(), u"Ingen mikrofon"_s);
    QCoreApplication::processEvents();
    EXPECT_EQ(panel.lastContentSize(), pillSize);
    EXPECT_EQ(pillButtonsOnScreen(*pillWindow), buttons);

    // The sound server goes: nothing is recorded, and no view says "Tar opp".
    provider->last->health = {true, false};
    ASSERT_TRUE(waitUntil([&] { return rig.recording->soundServerLost(); }, 10s));
    EXPECT_TRUE(live->captureWarning().startsWith(u"Opptaket står stille"_s));
    EXPECT_TRUE(waitUntil([&] { return itemNamed(*section, "statusText")->property("text").toString() == u"Ingen lyd"_s; }, 2s));
    pillModel->tick();
    EXPECT_EQ(pillModel->captureLabel(), u"Ingen lyd"_s);
    test::writeViewShots(*section, u"tray-recording-no-sound-server"_s, {{u"small"_s, QSize(348, 360)}}, test::TextLayoutCheck::on);
    test::writeViewShots(*bannerWindow, u"banner-no-sound-server"_s, {{u"small"_s, QSize(560, 48)}}, test::TextLayoutCheck::on);
    test::writeViewShots(*pillWindow, u"pill-no-sound-server"_s, {{u"own"_s, panel.lastContentSize()}}, test::TextLayoutCheck::on);

    // The default health reports no loss; the warnings have to leave the banner and the pill
    // again.
    provider->last->health = {};
    ASSERT_TRUE(waitUntil([&] { return !rig.recording->soundServerLost(); }, 10s));
    EXPECT_TRUE(waitUntil([&] { return !shows(*bannerWindow, "bannerCaptureWarning"); }, 2s));
    pillModel->tick();
    EXPECT_TRUE(waitUntil([&] { return !shows(*pillWindow, "pillCaptureWarning"); }, 2s));
}

TEST_F(RecordingViews, TheFloatingPanelFloatsWithoutTakingTheFocus)
{
    // Any small view will do: it stands for the application's own window, which holds the focus
    // when the prompt appears.
    auto window = view(trayView(u"SocketStatusBadge.qml"_s), {}, QSize(200, 40));
    ASSERT_TRUE(window->isActive());

    int accepted = 0;
    panel.callbacks().onAccepted = [&](const MeetingDetection&) { ++accepted; };
    // The process id is what a dismissal is remembered by; it is cleared with the same id further
    // down.
    MeetingDetection zoom{4242, u"us.zoom.Zoom"_s, u"Zoom"_s, {}, QDateTime::currentDateTimeUtc()};
    panel.offer(zoom);
    QQuickView* prompt = panel.window();
    ASSERT_TRUE(prompt);
    // Masks with the wanted flags, so each of them must be set while further flags from the
    // platform are allowed.
    EXPECT_EQ(prompt->flags() & MeetingPromptCoordinator::windowFlags, MeetingPromptCoordinator::windowFlags);
    EXPECT_TRUE(prompt->flags().testFlag(Qt::WindowDoesNotAcceptFocus));
    EXPECT_TRUE(prompt->flags().testFlag(Qt::WindowStaysOnTopHint));
    EXPECT_TRUE(prompt->flags().testFlag(Qt::FramelessWindowHint));
    EXPECT_TRUE(QTest::qWaitForWindowExposed(prompt));
    // A round trip to the display server: a focus change that showing the
    // prompt caused has been delivered by the time it returns.
    QGuiApplication::sync();
    EXPECT_TRUE(window->isActive());
    EXPECT_FALSE(prompt->isActive());
    EXPECT_EQ(QGuiApplication::focusWindow(), window.get());

    // Each placement puts the card at the top or bottom centre of its screen.
    const QRect available = prompt->screen()->availableGeometry();
    for (PillPlacement p : allPillPlacements) {
        SCOPED_TRACE(rawValue(p).toStdString());
        // Setting the member moves nothing by itself. position() asks the placement callback again
        // and then moves the window.
        placement = p;
        panel.position();
        const QRect frame = prompt->geometry();
        // Centres are compared in whole pixels: on a screen 1920 wide, a card 400 wide has to
        // start at 760, since 760 + 200 = 960.
        EXPECT_EQ(frame.x() + frame.width() / 2, available.x() + available.width() / 2);
        // QRect::bottom() is the last row inside, so one is added to get the edge. With 1080
        // available rows from 0 the edge is 1080, and the card has to end at 1068, 12 pixels above
        // it. The other placements sit 6 pixels below the top.
        if (p == PillPlacement::bottom)
            EXPECT_EQ(frame.bottom() + 1, available.bottom() + 1 - 12);
        else
            EXPECT_EQ(frame.top(), available.top() + 6);
    }
    placement = PillPlacement::top;
    panel.position();
    EXPECT_EQ(textOf(*prompt, "promptDetail"), u"Zoom bruker mikrofonen"_s);
    test::writeViewShots(*prompt, u"meeting-prompt"_s, {{u"own"_s, panel.lastContentSize()}}, test::TextLayoutCheck::on);

    // The same meeting once more: still one prompt; accepting hides it.
    panel.offer(zoom);
    // The same window and not merely an equal one: a repeated detection must not rebuild the
    // prompt under the pointer.
    EXPECT_EQ(panel.window(), prompt);
    ASSERT_TRUE(clickItem(*prompt, "acceptPrompt"));
    EXPECT_EQ(accepted, 1);
    EXPECT_FALSE(panel.hasPanel());

    // Closed by the user: not offered again until the meeting ends.
    panel.offer(zoom);
    // Accepting is not a dismissal, so the same meeting may be offered again.
    ASSERT_TRUE(panel.window());
    ASSERT_TRUE(clickItem(*panel.window(), "closePrompt"));
    EXPECT_FALSE(panel.hasPanel());
    // Closing remembers the process id, and this offer comes to nothing. After clear() the next
    // one shows a prompt again.
    panel.offer(zoom);
    EXPECT_FALSE(panel.hasPanel());
    panel.dismissals().clear(zoom.pid);
    panel.offer(zoom);
    EXPECT_TRUE(panel.hasPanel());

    bool continued = false;
    // The mode is set first and without a detection, since this prompt belongs to a recording and
    // not to a new meeting. Of the two callbacks below, the first continues and the second stops.
    panel.setCurrent(std::nullopt, FloatingPanel::Mode::recordingEnded());
    panel.present(FloatingPanel::MeetingEndedPrompt{u"Zoom"_s, [&] { continued = true; }, [] {}});
    ASSERT_TRUE(panel.window());
    EXPECT_EQ(textOf(*panel.window(), "promptTitle"), u"Møtet i Zoom er avsluttet"_s);
    test::writeViewShots(*panel.window(), u"meeting-ended-prompt"_s, {{u"own"_s, panel.lastContentSize()}}, test::TextLayoutCheck::on);
    ASSERT_TRUE(clickItem(*panel.window(), "continuePrompt"));
    EXPECT_TRUE(continued);
    panel.hide();
}

// The prompt never takes the focus, not even when asked: a screen reader
// presses its buttons without it, as a click does. The pointer resting on a
// button shows the button's help.
TEST_F(RecordingViews, TheMeetingPromptAnswersAScreenReaderAndTellsItsButtonsHelp)
{
    auto window = view(trayView(u"SocketStatusBadge.qml"_s), {}, QSize(200, 40));
    ASSERT_TRUE(window->isActive());
    const std::unique_ptr<test::AccessibilityBus> screenReader = test::AccessibilityBus::ofThisProcess();
    int accepted = 0;
    panel.callbacks().onAccepted = [&](const MeetingDetection&) { ++accepted; };
    const MeetingDetection zoom{4242, u"us.zoom.Zoom"_s, u"Zoom"_s, {}, QDateTime::currentDateTimeUtc()};

    panel.offer(zoom);
    QQuickView* prompt = panel.window();
    ASSERT_TRUE(prompt);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(prompt));
    // Asks for the focus outright. The window's flags have to refuse it, and the round trip and
    // event processing after it give a wrong focus change time to arrive.
    prompt->requestActivate();
    QGuiApplication::sync();
    QCoreApplication::processEvents();
    EXPECT_FALSE(prompt->isActive());
    EXPECT_TRUE(window->isActive());

    EXPECT_EQ(floatingTipOver(*prompt, "closePrompt"), u"Lukk"_s);
    test::writeViewShots(*prompt, u"meeting-prompt-hover"_s, {{u"own"_s, panel.lastContentSize()}});

    panel.offer(zoom);
    ASSERT_TRUE(panel.window());
    std::optional<test::AccessibilityBus::Node> start;
    // The name is looked up again until the button is on the accessibility bus, and the node found
    // is kept for the action below.
    ASSERT_TRUE(waitUntil([&] { return (start = screenReader->named(u"Start opptak"_s, test::AccessibilityBus::pushButton)).has_value(); }));
    // Presses the button through the accessibility interface, with neither pointer nor focus
    // involved.
    EXPECT_TRUE(screenReader->doAction(*start));
    EXPECT_TRUE(waitUntil([&] { return accepted == 1; }));

    bool stopped = false;
    panel.setCurrent(std::nullopt, FloatingPanel::Mode::recordingEnded());
    panel.present(FloatingPanel::MeetingEndedPrompt{u"Zoom"_s, [] {}, [&] { stopped = true; }});
    std::optional<test::AccessibilityBus::Node> stop;
    ASSERT_TRUE(waitUntil([&] { return (stop = screenReader->named(u"Stopp"_s, test::AccessibilityBus::pushButton)).has_value(); }));
    // The description read aloud and the tip at the pointer carry the same text, so both ways of
    // use get the same help.
    EXPECT_EQ(screenReader->description(*stop), u"Stopp opptaket nå"_s);
    EXPECT_EQ(floatingTipOver(*panel.window(), "continuePrompt"), u"Behold opptaket gående"_s);
    EXPECT_EQ(floatingTipOver(*panel.window(), "stopPrompt"), u"Stopp opptaket nå"_s);
    EXPECT_TRUE(screenReader->doAction(*stop));
    EXPECT_TRUE(waitUntil([&] { return stopped; }));
    panel.hide();
}

// The application lends the floating panel the engine of its windows; a
// view made by it never outlives the lending, shown or waiting to be deleted.
TEST_F(RecordingViews, TheFloatingPanelsViewsAreMadeByTheEngineItIsLentAndNoneOutlivesIt)
{
    // Puts up a prompt from nothing, so the steps below can ask which engine made its view.
    const auto presentPrompt = [this] {
        panel.setCurrent(std::nullopt, FloatingPanel::Mode::recordingEnded());
        panel.present(FloatingPanel::MeetingEndedPrompt{u"Zoom"_s, [] {}, [] {}});
    };
    auto engine = std::make_unique<QQmlEngine>();
    // Lending the engine comes before the first prompt, because a view gets its engine when it is
    // made.
    panel.setViewEngine(engine.get());
    presentPrompt();
    ASSERT_TRUE(panel.window());
    EXPECT_EQ(panel.window()->engine(), engine.get());
    EXPECT_EQ(textOf(*panel.window(), "promptTitle"), u"Møtet i Zoom er avsluttet"_s);
    // A QPointer turns null when its view is deleted, so the test can ask about the view without
    // touching freed memory.
    const QPointer<QQuickView> hidden = panel.window();
    panel.hide();
    ASSERT_FALSE(hidden.isNull()) << "a hidden view waits for the event loop";
    // Two views of the lent engine now exist, one hidden and awaiting deletion and one shown.
    // Taking the engine back has to deal with both.
    presentPrompt();
    const QPointer<QQuickView> shown = panel.window();
    ASSERT_TRUE(shown);
    EXPECT_EQ(shown->engine(), engine.get());

    // Deletes both views at once instead of leaving them to the event loop. That is what allows
    // the engine to be destroyed a few lines down, since a view must not outlive its engine.
    panel.setViewEngine(nullptr);
    EXPECT_TRUE(hidden.isNull());
    EXPECT_TRUE(shown.isNull());
    EXPECT_FALSE(panel.hasPanel());
    engine.reset();

    // Without a lent engine each view brings its own, and keeps it when an
    // engine is lent while it shows.
    presentPrompt();
    const QPointer<QQuickView> own = panel.window();
    ASSERT_TRUE(own);
    EXPECT_EQ(textOf(*own, "promptTitle"), u"Møtet i Zoom er avsluttet"_s);
    QQmlEngine later;
    // Lending now must not replace the view on screen: the pointer stays the same, and so does the
    // engine behind it.
    panel.setViewEngine(&later);
    EXPECT_EQ(panel.window(), own.data());
    EXPECT_NE(own->engine(), &later);
    panel.hide();
    // The engine is local and the panel belongs to the fixture, so the panel has to let go of it
    // before the body ends.
    panel.setViewEngine(nullptr);
}

TEST_F(RecordingViews, TheLiveHeaderPausesAndAsksBeforeDiscarding)
{
    startRecording();
    // The header is shown without a microphone model; the null is passed explicitly because the
    // property takes an object.
    auto window = view(trayView(u"RecordingLiveHeader.qml"_s),
                       {{u"live"_s, QVariant::fromValue(live.get())}, {u"microphones"_s, QVariant::fromValue<QObject*>(nullptr)}},
                       QSize(720, 180));
    EXPECT_EQ(textOf(*window, "headerStatus"), u"Tar opp"_s);
    EXPECT_EQ(textOf(*window, "headerElapsed"), u"00:00"_s);
    ASSERT_TRUE(clickItem(*window, "headerPause"));
    EXPECT_TRUE(rig.recording->isPaused());
    EXPECT_EQ(textOf(*window, "headerPause"), u"Fortsett"_s);
    EXPECT_EQ(textOf(*window, "headerStatus"), u"Pauset"_s);
    test::holdWaves(*window);
    test::writeViewShots(*window, u"live-header-paused"_s, {{u"small"_s, QSize(560, 180)}, {u"large"_s, QSize(1200, 180)}}, test::TextLayoutCheck::on);

    ASSERT_TRUE(clickItem(*window, "headerDiscard"));
    // The root's property changes with the click, while the dialog's button takes a moment to
    // appear and is waited for.
    EXPECT_TRUE(window->rootObject()->property("showDiscardConfirm").toBool());
    ASSERT_TRUE(waitUntil([&] { return shows(*window, "headerCancelDiscard"); }, 2s));
    // The dialog stands over the window the header is in, here one of its own.
    test::writeViewShots(*window, u"live-header-discard"_s, {{u"small"_s, QSize(400, 240)}, {u"large"_s, QSize(1200, 400)}}, test::TextLayoutCheck::on);
    ASSERT_TRUE(clickItem(*window, "headerCancelDiscard"));
    EXPECT_FALSE(window->rootObject()->property("showDiscardConfirm").toBool());
    EXPECT_TRUE(rig.recording->hasActiveRecording());
    // The recording was paused the whole time the question stood. Cancelling leaves the pause as
    // it was, and this click ends it.
    ASSERT_TRUE(clickItem(*window, "headerPause"));
    EXPECT_FALSE(rig.recording->isPaused());
    test::writeViewShots(*window, u"live-header"_s, {{u"small"_s, QSize(560, 180)}, {u"large"_s, QSize(1200, 180)}}, test::TextLayoutCheck::on);
}

TEST_F(RecordingViews, ThePostStopBannerOffersTheActionTheStateNeeds)
{
    RecordingBannerModel banner(*live, nullptr);
    // No recording is made here: the bar is set by hand, so the test covers the way from a state
    // to its word and its button.
    banner.setBar(RecordingBannerRule::Bar::postStop(PostStopWord::forState(PresentationState::chooseTemplate)));
    auto window = view(trayView(u"RecordingBanner.qml"_s), {{u"banner"_s, QVariant::fromValue(&banner)}}, QSize(640, 48));
    EXPECT_EQ(textOf(*window, "postStopAction"), u"Velg mal"_s);
    EXPECT_TRUE(shows(*window, "postStopClose"));
    test::writeViewShots(*window, u"banner-post-stop"_s, {{u"small"_s, QSize(560, 48)}, {u"large"_s, QSize(1200, 48)}}, test::TextLayoutCheck::on);
    // The same window follows the new bar. While the recording is being saved there is nothing to
    // choose, so the button goes and the label remains.
    banner.setBar(RecordingBannerRule::Bar::postStop(PostStopWord::settling()));
    EXPECT_FALSE(shows(*window, "postStopAction"));
    EXPECT_EQ(textOf(*window, "postStopLabel"), u"Lagrer"_s);
}

TEST_F(RecordingViews, TheLiveMicrophoneMenuMovesTheRunningCaptureAndTheIdleOneOnlyStores)
{
    // The test session's sound server offers a virtual microphone; the
    // test only reads the device list, so it leaves the server alone.
    MicDeviceStore store(rig.defaults, [](const QString&) {});
    // The device list arrives some time after the store is made, and the front element below needs
    // at least one entry.
    ASSERT_TRUE(waitUntil([&] { return !store.available().empty(); }, 10s));
    const AudioInputDevice device = store.available().front();
    // Both menus share the store and the coordinator and differ in the last argument: with false a
    // choice is stored, with true it also moves the running capture.
    MicrophoneMenuModel idleMenu(store, rig.recording.get(), false);
    MicrophoneMenuModel liveMenu(store, rig.recording.get(), true);
    // The name the capture reports for its microphone; the status text checked at the end contains
    // it.
    provider->selectedName = device.name;
    startRecording();

    // Opens the given menu in a window of its own, picks the device and waits until the store has
    // it. The window grows with the list: three rows make it 56 + 32 * 3 = 152 high.
    const auto choose = [&](MicrophoneMenuModel& menu, const QString& shot) {
        // Tall enough for the open menu: a click outside the window reaches nothing.
        const QSize size(320, 56 + 32 * menu.rowCount());
        auto window = view(preview(u"MicrophoneMenuPreview.qml"_s), {{u"microphones"_s, QVariant::fromValue(&menu)}}, size);
        int row = -1;
        for (int i = 0; i < menu.rowCount(); ++i)
            if (menu.data(menu.index(i), MicrophoneMenuModel::UidRole).toString() == device.uid)
                row = i;
        // The first row is not this device, so its row has to be 1 or higher. Minus one would mean
        // that the menu does not list it.
        EXPECT_GT(row, 0);
        EXPECT_TRUE(clickItem(*window, "microphoneMenu"));
        const QByteArray item = "microphone-" + QByteArray::number(row);
        QObject* choices = window->rootObject()->findChild<QObject*>(u"microphoneChoices"_s);
        EXPECT_TRUE(choices);
        // The menu takes clicks once it has opened.
        EXPECT_TRUE(waitUntil([&] { return choices && choices->property("opened").toBool(); }, 2s));
        EXPECT_TRUE(shows(*window, item.constData()));
        // The pointer still rests on the button: its tooltip stays away
        // from the menu's entries.
        QQuickItem* button = itemNamed(*window, "microphoneMenu");
        QTest::mouseMove(window.get(), button->mapToScene(QPointF(button->width() / 2, button->height() / 2)).toPoint());
        EXPECT_TRUE(waitUntil([&] { return button->property("hovered").toBool(); }, 2s));
        QObject* help = button->findChild<QObject*>(u"trayButtonHelp"_s);
        EXPECT_TRUE(help && !help->property("visible").toBool());
        if (!shot.isEmpty()) {
            test::writeViewShots(*window, shot, {{u"own"_s, size}}, test::TextLayoutCheck::on);
            // The picture taking comes between opening and choosing, so the entry is checked again
            // before it is clicked.
            EXPECT_TRUE(waitUntil([&] { return shows(*window, item.constData()); }, 2s));
        }
        EXPECT_TRUE(clickItem(*window, item.constData()));
        EXPECT_TRUE(waitUntil([&] { return store.selectedUID() == device.uid; }, 2s));
    };

    // The device must not be selected already, or choosing it would prove nothing.
    ASSERT_NE(store.selectedUID(), device.uid);
    choose(idleMenu, u"microphone-menu"_s);
    EXPECT_EQ(store.selectedUID(), device.uid);
    EXPECT_EQ(idleMenu.label(), device.name);
    // A recording is running, yet a choice in the idle menu has not touched its capture.
    EXPECT_EQ(provider->switches, 0);

    // Clears the choice, so that picking the same device again in the live menu is a real change.
    store.setSelectedUID(std::nullopt);
    choose(liveMenu, QString());
    EXPECT_EQ(store.selectedUID(), device.uid);
    // The live switch goes on a later turn; a switch the idle menu had queued
    // would have come before it and shows in the count.
    EXPECT_TRUE(waitUntil([&] { return rig.recording->lastStatus() == u"mikrofon byttet til "_s + device.name; }, 10s));
    // Exactly one switch after both choices: it belongs to the live menu, and the idle one added
    // none.
    EXPECT_EQ(provider->switches, 1);
    ASSERT_FALSE(provider->selected.isEmpty());
    EXPECT_EQ(provider->selected.last(), device.uid);
    EXPECT_EQ(rig.recording->lastStatus(), u"mikrofon byttet til "_s + device.name);
}

// The picker over the preview of its choice, shown at a size.
void showPicker(QQuickView& window, PillPlacementSettings& settings, QSize size)
{
    // The window is the caller's, so it outlives this function. The function returns nothing,
    // which allows fatal assertions; callers wrap it to end their test as well.
    window.setResizeMode(QQuickView::SizeRootObjectToView);
    window.setInitialProperties({{u"settings"_s, QVariant::fromValue(&settings)}});
    window.setSource(preview(u"PillPlacementPickerPreview.qml"_s));
    ASSERT_EQ(window.status(), QQuickView::Ready) << window.errors().value(0).toString().toStdString();
    window.resize(size);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
}

TEST(PillPlacementViews, ThePickerStoresTheChoiceAndThePreviewMovesThePill)
{
    QTemporaryDir dir;
    // The preferences live in a temporary folder, so the test starts from the defaults and leaves
    // the user's own file alone.
    UserDefaults defaults(dir.filePath(u"defaults.json"_s));
    PillPlacementSettings settings(defaults);
    // Listens before the view is loaded, because binding loops can be reported during loading as
    // well as on later changes.
    const test::LoggedMessages bindingLoops(QRegularExpression(u"Binding loop detected"_s));
    QQuickView window;
    ASSERT_NO_FATAL_FAILURE(showPicker(window, settings, QSize(420, 260)));

    QQuickItem* pill = itemNamed(window, "previewPill");
    ASSERT_TRUE(pill);
    // The height at the top is measured and not assumed; the later positions are compared with it.
    const qreal topY = pill->y();
    test::writeViewShots(window, u"pill-placement-top"_s, {{u"small"_s, QSize(420, 260)}, {u"large"_s, QSize(640, 300)}}, test::TextLayoutCheck::on);
    ASSERT_TRUE(clickItem(window, "placement-bottom"));
    // The click goes from the card to the settings, from there under its key into the preferences,
    // and the preview follows. The pill travels to its new place, so its position is waited for.
    EXPECT_EQ(settings.placement(), PillPlacement::bottom);
    EXPECT_EQ(defaults.stringValue(PillPlacementSettings::key), u"bottom"_s);
    EXPECT_TRUE(waitUntil([&] { return pill->y() > topY + 40; }, 3s));
    test::writeViewShots(window, u"pill-placement-bottom"_s, {{u"small"_s, QSize(420, 260)}, {u"large"_s, QSize(640, 300)}}, test::TextLayoutCheck::on);

    // No card for a camera housing this screen does not have; a notch
    // stored before shows as the top, where it puts the pill here.
    EXPECT_FALSE(itemNamed(window, "placement-notch"));
    // Written past the settings object, straight into the preferences. The settings and the open
    // view must both notice.
    defaults.setValue(PillPlacementSettings::key, u"notch"_s);
    EXPECT_EQ(settings.placement(), PillPlacement::notch);
    EXPECT_TRUE(waitUntil([&] { return std::abs(pill->y() - topY) < 0.5; }, 3s));
    EXPECT_EQ(pill->height(), 30);
    // The stored value remains the notch while the card for the top is marked, so the picker still
    // shows a selection.
    EXPECT_TRUE(itemNamed(window, "placement-top")->property("selected").toBool());
    EXPECT_FALSE(itemNamed(window, "placement-bottom")->property("selected").toBool());
    EXPECT_TRUE(bindingLoops.matched().isEmpty()) << bindingLoops.matched().join(u'\n').toStdString();
}

TEST(PillPlacementViews, WhereTheDesktopPlacesWindowsThePickerSaysSoAndOffersNoCard)
{
    QTemporaryDir dir;
    UserDefaults defaults(dir.filePath(u"defaults.json"_s));
    // The abilities are passed in for Wayland, so the picker can be tested in that form while the
    // windows themselves are on the X server.
    PillPlacementSettings settings(defaults, FloatingWindowAbilities::forPlatform(u"wayland"));
    const test::LoggedMessages bindingLoops(QRegularExpression(u"Binding loop detected"_s));
    QQuickView window;
    ASSERT_NO_FATAL_FAILURE(showPicker(window, settings, QSize(420, 320)));

    // The cards are absent and not merely disabled: a choice the desktop would not honour is not
    // offered.
    EXPECT_FALSE(itemNamed(window, "placement-top"));
    EXPECT_FALSE(itemNamed(window, "placement-bottom"));
    QQuickItem* note = itemNamed(window, "placementUnavailable");
    ASSERT_TRUE(note);
    EXPECT_TRUE(note->isVisible());
    // The view shows the settings' own words, so the reason is kept in one place.
    EXPECT_EQ(note->property("text").toString(), settings.unavailableNote());
    EXPECT_GT(note->height(), 30) << "the note wraps over several lines";
    test::writeViewShots(window, u"pill-placement-wayland"_s, {{u"small"_s, QSize(420, 320)}}, test::TextLayoutCheck::on);
    EXPECT_TRUE(bindingLoops.matched().isEmpty()) << bindingLoops.matched().join(u'\n').toStdString();
}

} // namespace
} // namespace orvane
