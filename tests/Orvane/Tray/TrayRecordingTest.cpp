// The tray's recording surfaces over a signed-in application model against
// the identity provider and the stateful back-end, in real windows on the
// test session's X server: a recording started and stopped from the panel,
// a meeting offered for a parec posing as a meeting application, and the
// microphone switched under a running capture on the test's sound server.
#include "OrvaneAppCore/Application/AppViewModel.h"
#include "OrvaneDesign/Tokens/OrvaneDesign.h"
#include "OrvaneDesktopPermissions/ScreenCaptureAPI.h"
#include "OrvaneRecordingCore/Coordinator/RecordingCoordinator.h"
#include "Tray/MeetingPromptCoordinator.h"
#include "Tray/MicrophoneMenuModel.h"
#include "Tray/RecordingBannerModel.h"
#include "Tray/TrayPanelModel.h"
#include "Tray/TrayPanelWindow.h"

#include "Orvane/Tray/ViewDriver.h"
#include "OrvaneAppCore/Application/AppModelRig.h"
#include "OrvaneAppCore/Session/SessionPeers.h"
#include "OrvaneDesktopAudioCore/SoundServerTestTools.h"
#include "OrvaneRecordingCore/ToneCapture.h"
#include "support/ViewShots.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QQuickView>

#include <gtest/gtest.h>

namespace orvane {
namespace {

using namespace std::chrono_literals;
using namespace Qt::StringLiterals;
using test::clickItem;
using test::runTask;
using test::shows;
using test::textOf;
using test::waitUntil;

// Both answers are fixed, so a start in these tests meets a granted screen capture whatever the
// desktop session would say, and no dialog has to be answered.
class ScreenCaptureGranted final : public ScreenCaptureAPI {
public:
    bool preflightAccess() const override { return true; }
    bool requestAccess() override { return true; }
};

// This process's record streams and the source each reads, by source name.
QStringList ownCaptureSources()
{
    // The process id is kept as text because the server's JSON gives stream properties as strings,
    // and toString() on a number would yield an empty string.
    const QString pid = QString::number(QCoreApplication::applicationPid());
    // A record stream names its source by index alone, so the first listing builds the way from
    // index to name: with source 5 called virtual_mic, a stream whose source is 5 comes out as
    // "virtual_mic".
    QHash<qint64, QString> sourceNames;
    const QJsonArray sources =
        QJsonDocument::fromJson(test::pactl({u"-f"_s, u"json"_s, u"list"_s, u"sources"_s}).toUtf8()).array();
    for (const QJsonValue source : sources)
        sourceNames.insert(source[u"index"_s].toInteger(), source[u"name"_s].toString());
    QStringList out;
    const QJsonArray outputs =
        QJsonDocument::fromJson(test::pactl({u"-f"_s, u"json"_s, u"list"_s, u"source-outputs"_s}).toUtf8()).array();
    // The two listings are separate calls. A source that appeared between them has no entry in the
    // map and gives an empty name, so a caller comparing with an expected list sees a mismatch and
    // asks again at its next poll.
    for (const QJsonValue output : outputs)
        if (output[u"properties"_s][u"application.process.id"_s].toString() == pid)
            out << sourceNames.value(output[u"source"_s].toInteger());
    // There is one entry per stream, not per source. Two streams on one source give its name
    // twice, so equality with a one-element list also proves that a single stream is open.
    return out;
}

class TrayRecording : public ::testing::Test {
protected:
    // gtest calls this before it constructs the suite's first fixture, which the rig's initialiser
    // relies on: it already calls peers(). The peers then serve every test of the suite, so what
    // one test posts to them is still there for the next unless it is reset.
    static void SetUpTestSuite() { s_peers = new test::SessionPeers(); }
    static void TearDownTestSuite()
    {
        delete s_peers;
        s_peers = nullptr;
    }

    // The members exist by now, but the model is launched later by signedIn(). What is set here is
    // therefore in place before the model reads its account, its defaults or the sound server.
    TrayRecording()
    {
        OrvaneDesign::registerFonts();
        peers().server->controlPost(u"/__lists/reset"_s, QJsonDocument(QJsonObject{}));
        peers().setAccount(QJsonObject{{u"organisations"_s, QJsonArray{test::organisationJson(u"o-a"_s, u"Fjordkontoret"_s)}},
                                       {u"folders"_s, QJsonObject{{u"o-a"_s, QJsonArray{}}}}});
        // The id must be the one of the organisation in the account above. The routine test uses
        // the same id again when it replaces the account.
        storeOrganisationID(OrvaneEnvironment::local, u"o-a"_s, rig.defaults);
        // The default source belongs to the whole sound server, so it is set anew for each test.
        // The test that moves a running capture counts on the capture beginning on virtual_mic.
        test::pactl({u"set-default-source"_s, u"virtual_mic"_s});
    }

    static test::SessionPeers& peers() { return *s_peers; }

    // Signs in through the provider's pages with the floating panel of the
    // tray; the organisation is ready. No captures: the sound server's.
    AppViewModel& signedIn(std::shared_ptr<RecordingCaptureProviding> captures = nullptr)
    {
        AppViewModel::Platform platform = rig.platform();
        platform.captureProvider = std::move(captures);
        platform.screenCapture = &screen;
        platform.floatingPanel = &floating;
        AppViewModel& model = rig.launchSignedIn(std::move(platform));
        EXPECT_EQ(model.session().phase().kind(), SessionPhase::Kind::ready);
        // With the microphone as the one source, a running recording is expected to hold exactly
        // one record stream, which is what the comparisons with ownCaptureSources() wait for.
        model.recording().setCaptureMode(CaptureSourceMode::microphone);
        return model;
    }

    // Gives an empty string as long as no model exists, so a failure message can call it at any
    // point of a test.
    std::string log() const { return rig.model ? rig.logLines().join(u"\n"_s).toStdString() : std::string(); }

    // The panel opened beside the tray icon, holding the focus.
    TrayPanelWindow& openPanel()
    {
        // This assignment destroys a panel opened earlier. References taken from that panel must
        // not be used after the call; take them again from the member.
        panel = std::make_unique<TrayPanelWindow>(*rig.model);
        panel->showNear(QRect(600, 0, 24, 24));
        QQuickView& window = *panel->window();
        // These are EXPECT checks because gtest's fatal assertions need a function that returns
        // void. A failure here is recorded and the test goes on.
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));
        window.requestActivate();
        EXPECT_TRUE(QTest::qWaitForWindowActive(&window));
        return *panel;
    }

    // The peers outlive the single test, so the count may already be above zero when one begins.
    // Callers take it before they record and look for a rise, not for a fixed number.
    static int chunksReceived() { return peers().server->controlGet(u"/__chunks"_s).object()[u"received"_s].toInt(); }

    // Null outside the suite's set-up and tear-down, and peers() dereferences it unchecked, so
    // peers() must not be called from static initialisers or after the suite has ended.
    static inline test::SessionPeers* s_peers = nullptr;
    // The floating panel outlives the model, which keeps a pointer to it.
    MeetingPromptCoordinator floating;
    test::AppModelRig rig{
        test::peerConfiguration(peers().api, peers().issuer(), test::SessionPeers::clientID, test::SessionPeers::orgID),
        test::AppModelRig::Clocks::system};
    ScreenCaptureGranted screen;
    // Declared after the rig so that it is destroyed before it: the panel is built on a reference
    // to the rig's model.
    std::unique_ptr<TrayPanelWindow> panel;
};

// Follows one recording from click to click. The test feeds the tone itself, and a listener on the
// phase signal watches the closing, which could pass between two polls.
TEST_F(TrayRecording, ARecordingStartedFromTheIdlePanelReachesThePeerAndStopsFromThePanel)
{
    ASSERT_EQ(QGuiApplication::platformName(), u"xcb"_s);
    auto captures = std::make_shared<test::ToneCaptureProvider>();
    AppViewModel& model = signedIn(captures);
    QQuickView& window = *openPanel().window();
    ASSERT_TRUE(shows(window, "idleSection"));
    const int before = chunksReceived();

    ASSERT_TRUE(clickItem(window, "startButton"));
    // The capture is waited for along with the recording because the feeding loop below
    // dereferences captures->last.
    ASSERT_TRUE(waitUntil([&] { return model.recording().hasActiveRecording() && captures->last; }, 30s)) << log();
    ASSERT_TRUE(waitUntil([&] { return shows(window, "recordingSection"); }, 5s));
    EXPECT_EQ(model.session().phase().kind(), SessionPhase::Kind::recording);
    const QString sessionID = model.recording().activeSessionIDText();

    // Seconds of tone reach the peer, and the panel's clock follows them.
    QObject* clock = window.rootObject()->findChild<QObject*>(u"recordingClock"_s);
    ASSERT_TRUE(clock);
    // The clock is ticked by hand so that the first reading is current and does not depend on when
    // its own timer last ran. On the same thread invokeMethod runs the method before it returns.
    QMetaObject::invokeMethod(clock, "tick");
    const QString first = textOf(window, "elapsedText");
    // Feeds tone until a first chunk arrives, at most ten times 2.0, so 20 seconds of it. The
    // result of the inner wait is left unused because the check after the loop decides.
    for (int round = 0; round < 10 && chunksReceived() == before; ++round) {
        runTask(captures->last->feed(2.0), 30s);
        waitUntil([&] { return chunksReceived() > before; }, 2s);
    }
    EXPECT_GT(chunksReceived(), before) << log();
    ASSERT_TRUE(waitUntil(
        [&] {
            QMetaObject::invokeMethod(clock, "tick");
            return textOf(window, "elapsedText") != first;
        },
        10s))
        << first.toStdString();
    EXPECT_EQ(textOf(window, "statusText"), u"Tar opp"_s);

    // The notes list shows the recording's session: the main window's
    // banner gives way to it while the session records. Once finishing,
    // the banner knows the session only from the recording phase, not from
    // the recording still closing, so it shows its live form again.
    const MainSidebarItem section = model.mainWindowSection();
    model.setMainWindowSection(MainSidebarItem::notes);
    model.setSelectedNoteSessionID(sessionID);
    EXPECT_EQ(RecordingBannerModel::barOf(model), RecordingBannerRule::Bar::hidden());

    // Stop from the panel: the finishing section while the recording
    // closes, then the idle section with the last recording's notice.
    bool finishingShown = false;
    // Empty means that the closing was not observed. The comparison with the live form below then
    // fails, so a missed phase cannot pass for a right one.
    std::optional<RecordingBannerRule::Bar> closingBar;
    // Declared after the two locals the listener writes to, so it is destroyed before them. That
    // ends the connection first, also when an ASSERT leaves the test early.
    QObject context;
    // The listener runs inside the signal, at the moment the phase changes, when the recording can
    // still be active under the finishing phase. A wait that polls could look too late.
    QObject::connect(&model.session(), &SessionCoordinator::phaseChanged, &context, [&] {
        if (model.session().phase().kind() != SessionPhase::Kind::finishing)
            return;
        if (model.recording().hasActiveRecording() && model.recording().activeSessionIDText() == sessionID)
            closingBar = RecordingBannerModel::barOf(model);
        // Once true the flag stays true, so a later signal that finds the section already gone
        // does not undo the observation.
        if (window.isVisible())
            finishingShown = finishingShown || (shows(window, "finishingSection") && !textOf(window, "finishingText").isEmpty());
    });
    ASSERT_TRUE(clickItem(window, "stopButton"));
    ASSERT_TRUE(waitUntil([&] { return !model.recording().hasActiveRecording(); }, 30s)) << log();
    ASSERT_TRUE(waitUntil([&] { return model.session().phase().kind() == SessionPhase::Kind::ready; }, 30s)) << log();
    EXPECT_TRUE(finishingShown);
    EXPECT_EQ(closingBar, std::optional(RecordingBannerRule::Bar::live()));
    model.setSelectedNoteSessionID(std::nullopt);
    model.setMainWindowSection(section);
    // Being back in the ready phase does not show that the finished session is recorded yet, so
    // its id has a wait of its own before the notice is looked for.
    ASSERT_TRUE(waitUntil([&] { return model.lastFinishedSessionID() == std::optional(sessionID); }, 30s)) << log();
    // A panel that lost the focus meanwhile has closed. Opening it again replaces the member,
    // which is why the checks below use a window taken afresh and not the earlier reference.
    if (!window.isVisible())
        openPanel();
    QQuickView& after = *panel->window();
    ASSERT_TRUE(waitUntil([&] { return shows(after, "idleSection") && shows(after, "lastRecordingNotice"); }, 10s));
    EXPECT_EQ(textOf(after, "noticeText"), panel->panel()->noticeText());
    // The line above compares the view with its model, and two empty texts would agree. This check
    // rules that out.
    EXPECT_FALSE(textOf(after, "noticeText").isEmpty());
}

// The panel's "Flere rutiner" offers the routines that are not pinned; the
// one chosen with the pointer starts a recording that the back-end applies
// it to.
TEST_F(TrayRecording, AnUnpinnedRoutineChosenFromThePanelMenuStartsARecordingThatAppliesIt)
{
    // Replaces the account set by the constructor: the same organisation, now with the folder f-1
    // that the routines below deliver to.
    peers().setAccount(QJsonObject{
        {u"organisations"_s, QJsonArray{test::organisationJson(u"o-a"_s, u"Fjordkontoret"_s)}},
        {u"folders"_s, QJsonObject{{u"o-a"_s, QJsonArray{QJsonObject{{u"id"_s, u"f-1"_s}, {u"name"_s, u"Kunder"_s}}}}}}});
    // Each routine has one generate action aimed at folder f-1. The folder's name, "Kunder", is
    // what the pending banner is expected to carry at the end.
    const auto routine = [](const QString& id, const QString& name) {
        return QJsonObject{{u"id"_s, id},
                           {u"name"_s, name},
                           {u"actions"_s, QJsonArray{QJsonObject{{u"type"_s, u"generate"_s},
                                                                 {u"config"_s, QJsonObject{{u"template_id"_s, u"t-1"_s},
                                                                                           {u"folder_id"_s, u"f-1"_s}}}}}}};
    };
    peers().server->controlPost(
        u"/__lists"_s,
        QJsonDocument(QJsonObject{{u"org"_s, u"o-a"_s},
                                  {u"routines"_s, QJsonArray{routine(u"r-1"_s, u"Ukemøte"_s), routine(u"r-2"_s, u"Kundemøte"_s),
                                                             routine(u"r-3"_s, u"Anbudsrunde"_s)}}}));
    peers().server->controlPost(u"/__routines"_s,
                                QJsonDocument(QJsonObject{{u"routines"_s, QJsonArray{QJsonObject{{u"id"_s, u"r-2"_s}}}}}));
    auto captures = std::make_shared<test::ToneCaptureProvider>();
    AppViewModel& model = signedIn(captures);
    // Of the three routines posted, pinning r-1 leaves r-2 and r-3 for the menu, as the three
    // checks on the open menu expect.
    model.setPinnedRoutineIDs({u"r-1"_s});
    QQuickView& window = *openPanel().window();
    ASSERT_TRUE(waitUntil([&] { return shows(window, "routineMenuButton"); }, 10s)) << log();

    ASSERT_TRUE(clickItem(window, "routineMenuButton"));
    QObject* menu = window.rootObject()->findChild<QObject*>(u"routineMenu"_s);
    ASSERT_TRUE(menu);
    // A Qt Quick Controls popup reports "opened" once its enter transition has finished, so the
    // entries have come to rest before they are checked and clicked.
    ASSERT_TRUE(waitUntil([&] { return menu->property("opened").toBool(); }, 2s));
    EXPECT_TRUE(shows(window, "routine-r-2"));
    EXPECT_TRUE(shows(window, "routine-r-3"));
    EXPECT_FALSE(shows(window, "routine-r-1"));
    test::writeViewShots(window, u"tray-panel-routine-menu"_s, {{u"own"_s, window.size()}}, test::TextLayoutCheck::on);
    // Taking the pictures redraws the window in more than one scheme, so the entry is waited for
    // again before the click.
    ASSERT_TRUE(waitUntil([&] { return shows(window, "routine-r-2"); }, 2s));
    ASSERT_TRUE(clickItem(window, "routine-r-2"));

    ASSERT_TRUE(waitUntil([&] { return model.recording().hasActiveRecording(); }, 30s)) << log();
    const QString sessionID = model.recording().activeSessionIDText();
    QJsonArray applied;
    // The peer may hold sessions of other tests too, so this one is found by its id. If it is not
    // there, the list stays empty and the comparison fails.
    for (const QJsonValue session : peers().server->controlGet(u"/__sessions"_s).array())
        if (session[u"id"_s].toString() == sessionID)
            applied = session[u"applied_routines"_s].toArray();
    EXPECT_EQ(applied, QJsonArray{u"r-2"_s});
    EXPECT_EQ(model.pendingRecordingBanner(), PostRecordingBanner::routineDelivered(u"Kunder"_s));
    runTask(model.recording().stop(), 60s);
}

TEST_F(TrayRecording, AMeetingApplicationIsOfferedOnceAndItsOfferRecords)
{
    rig.defaults.setValue(u"orvane.meetingDetection.enabled"_s, true);
    AppViewModel& model = signedIn();
    // The mode carries the process id, so an offer for another meeting does not count. The window
    // may be null, hence the check before it is dereferenced.
    const auto offering = [&](std::int32_t pid) {
        return floating.currentMode() == FloatingPanel::Mode::offer(pid) && floating.window() && floating.window()->isVisible() &&
               shows(*floating.window(), "meetingPrompt");
    };

    // The user works in another window, which keeps the focus.
    QQuickView work;
    work.resize(300, 200);
    work.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&work));
    work.requestActivate();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&work));

    // This stream lives to the end of the test. It is still recording when the second application
    // appears, so the later offer must pick out the new process while the dismissed one is
    // running.
    test::FakeMeetingApp zoom({u"application.name=Zoom Meeting"_s, u"application.id=us.zoom.Zoom"_s});
    ASSERT_TRUE(waitUntil([&] { return offering(zoom.pid()); }, 20s)) << log();
    EXPECT_FALSE(floating.window()->isActive());
    EXPECT_TRUE(work.isActive());
    EXPECT_EQ(textOf(*floating.window(), "promptTitle").contains(u"Zoom"_s) ||
                  textOf(*floating.window(), "promptDetail").contains(u"Zoom"_s),
              true);

    // Dismissed: the detector's next report of the same meeting offers
    // nothing. Turning detection off and on makes it report again.
    ASSERT_TRUE(clickItem(*floating.window(), "closePrompt"));
    EXPECT_TRUE(waitUntil([&] { return !floating.window() || !floating.window()->isVisible(); }, 5s));
    EXPECT_TRUE(floating.dismissals().isDismissed(zoom.pid()));
    rig.defaults.setValue(u"orvane.meetingDetection.enabled"_s, false);
    // The old report must be gone before detection is turned on again. Otherwise the next wait
    // would be met by the detection left from before, and no new report would have been tested.
    ASSERT_TRUE(waitUntil([&] { return model.detectedMeetings().isEmpty(); }, 5s));
    rig.defaults.setValue(u"orvane.meetingDetection.enabled"_s, true);
    ASSERT_TRUE(waitUntil([&] { return !model.detectedMeetings().isEmpty(); }, 20s)) << log();
    EXPECT_EQ(model.detectedMeetings().front().pid, zoom.pid());
    // That something does not appear cannot be waited for. Pending events are run once, so that an
    // offer queued by the new report would show before the checks.
    QCoreApplication::processEvents();
    EXPECT_FALSE(offering(zoom.pid()));
    // offering() is also false when the window is merely hidden. This check shows that the mode
    // itself did not return to the dismissed offer.
    EXPECT_NE(floating.currentMode(), FloatingPanel::Mode::offer(zoom.pid()));

    // Another meeting is offered, and "Start opptak" records it.
    const int before = chunksReceived();
    test::FakeMeetingApp teams({u"application.name=Teams"_s, u"application.process.binary=teams-for-linux"_s});
    ASSERT_TRUE(waitUntil([&] { return offering(teams.pid()); }, 20s)) << log();
    test::writeViewShots(*floating.window(), u"tray-meeting-prompt-live"_s, {{u"own"_s, floating.lastContentSize()}}, test::TextLayoutCheck::on);
    ASSERT_TRUE(clickItem(*floating.window(), "acceptPrompt"));
    ASSERT_TRUE(waitUntil([&] { return model.recording().hasActiveRecording(); }, 30s)) << log();
    EXPECT_TRUE(waitUntil([&] { return chunksReceived() > before; }, 30s)) << log();
    // Without a detection this compares the id of a default MeetingDetection, so the check fails
    // cleanly where dereferencing an empty optional would be undefined.
    EXPECT_EQ(model.recordingSourceDetection().value_or(MeetingDetection{}).pid, teams.pid());
    runTask(model.recording().stop(), 60s);
    rig.defaults.setValue(u"orvane.meetingDetection.enabled"_s, false);
}

TEST_F(TrayRecording, TheMicrophoneMenuMovesTheRunningCapture)
{
    // A remapped source over the same feed serves as the second microphone. Its source_name,
    // tray_second_mic, is the id looked up in the menu and among the streams; its description,
    // AndreMikrofon, is the label expected at the end.
    test::LoadedModule second({u"module-remap-source"_s, u"master=mic_feed.monitor"_s, u"source_name=tray_second_mic"_s,
                               u"channels=1"_s, u"channel_map=mono"_s, u"source_properties=device.description=AndreMikrofon"_s});
    AppViewModel& model = signedIn();
    const RecordingActionOutcome started = runTask(model.startRecording(), 60s);
    ASSERT_EQ(started.kind, RecordingActionOutcome::Kind::ok) << started.reason.toStdString() << log();
    // Settles the starting point: one stream, on the default source. Without it, the later wait
    // could not tell a moved capture from one that had opened on the second microphone at once.
    ASSERT_TRUE(waitUntil([] { return ownCaptureSources() == QStringList{u"virtual_mic"_s}; }, 10s))
        << ownCaptureSources().join(u' ').toStdString();

    QQuickView& window = *openPanel().window();
    ASSERT_TRUE(waitUntil([&] { return shows(window, "recordingSection"); }, 5s));
    MicrophoneMenuModel& microphones = *panel->panel()->liveMicrophones();
    int row = -1;
    // The row is looked up by id because the order of the server's devices is not fixed. The check
    // after the loop rejects -1, not found, and also row 0.
    for (int r = 0; r < microphones.rowCount(); ++r)
        if (microphones.data(microphones.index(r), MicrophoneMenuModel::UidRole).toString() == u"tray_second_mic"_s)
            row = r;
    ASSERT_GT(row, 0);
    // Room for the open menu below the section.
    window.resize(window.width(), 520);
    ASSERT_TRUE(clickItem(window, "microphoneMenu"));
    QObject* choices = window.rootObject()->findChild<QObject*>(u"microphoneChoices"_s);
    ASSERT_TRUE(choices);
    ASSERT_TRUE(waitUntil([&] { return choices->property("opened").toBool(); }, 2s));
    // Entries are named after their row, so row 2 is "microphone-2". The array is a named local
    // because clickItem gets a bare pointer into it.
    const QByteArray item = "microphone-" + QByteArray::number(row);
    ASSERT_TRUE(clickItem(window, item.constData()));

    // The whole list is compared, so the old stream must be gone as well: a capture still open on
    // virtual_mic beside the new one would not pass.
    ASSERT_TRUE(waitUntil([] { return ownCaptureSources() == QStringList{u"tray_second_mic"_s}; }, 20s))
        << ownCaptureSources().join(u' ').toStdString() << log();
    EXPECT_TRUE(model.recording().hasActiveRecording());
    EXPECT_EQ(microphones.label(), u"AndreMikrofon"_s);
    runTask(model.recording().stop(), 60s);
    EXPECT_TRUE(waitUntil([] { return ownCaptureSources().isEmpty(); }, 10s));
}

// The microphone menu reads the inputs anew at each showing: a microphone
// plugged in after the first showing is offered at the next.
TEST_F(TrayRecording, TheMicrophoneMenuOffersAMicrophonePluggedInSinceItsLastShowing)
{
    // The returned model is not needed here, but the call is: openPanel() builds the panel on the
    // model it launches.
    signedIn();
    QQuickView& window = *openPanel().window();
    ASSERT_TRUE(waitUntil([&] { return shows(window, "idleSection"); }, 5s));
    MicrophoneMenuModel& microphones = *panel->panel()->idleMicrophones();
    // Reads the list as it stands and runs no events, which the check right after the second
    // showing depends on.
    const auto rowOf = [&](const QString& uid) {
        for (int r = 0; r < microphones.rowCount(); ++r)
            if (microphones.data(microphones.index(r), MicrophoneMenuModel::UidRole).toString() == uid)
                return r;
        return -1;
    };
    // Room for the open menu below the section.
    window.resize(window.width(), 520);
    ASSERT_TRUE(clickItem(window, "microphoneMenu"));
    QObject* choices = window.rootObject()->findChild<QObject*>(u"microphoneChoices"_s);
    ASSERT_TRUE(choices);
    ASSERT_TRUE(waitUntil([&] { return choices->property("opened").toBool(); }, 2s));
    EXPECT_EQ(rowOf(u"tray_late_mic"_s), -1);
    QMetaObject::invokeMethod(choices, "close");
    // Waits for "visible" and not for "opened", which turns false as soon as the closing begins.
    // The popup is fully away only when it is no longer visible.
    ASSERT_TRUE(waitUntil([&] { return !choices->property("visible").toBool(); }, 2s));

    // Plugged in while the menu is closed. Nothing runs the event loop
    // before the menu shows again, so the server's news of the device has
    // not reached the list: only the showing itself can have read it.
    test::LoadedModule late({u"module-remap-source"_s, u"master=mic_feed.monitor"_s, u"source_name=tray_late_mic"_s,
                             u"channels=1"_s, u"channel_map=mono"_s, u"source_properties=device.description=SenMikrofon"_s});
    QQuickItem* button = test::itemNamed(window, "microphoneMenu");
    ASSERT_TRUE(button);
    // Emits the button's signal directly, so its handlers run before this call returns. A
    // simulated pointer click could run the event loop on the way and let the server's news in.
    QMetaObject::invokeMethod(button, "clicked");
    // Must stay ahead of the next wait, which runs the event loop; after that, a row could also
    // come from the server's own notification.
    const int row = rowOf(u"tray_late_mic"_s);
    ASSERT_GT(row, 0);
    ASSERT_TRUE(waitUntil([&] { return choices->property("opened").toBool(); }, 2s));
    const QByteArray item = "microphone-" + QByteArray::number(row);
    EXPECT_TRUE(shows(window, item.constData()));
    EXPECT_EQ(textOf(window, item.constData()), u"SenMikrofon"_s);
    QMetaObject::invokeMethod(choices, "close");
}

} // namespace
} // namespace orvane
