// The recording pill, the finishing pill and the meeting prompts as the
// model drives the floating panel, with the recording against the stateful
// back-end peer and tone captures.
#include "OrvaneAppCore/Application/MeetingPromptHandler.h"
#include "OrvaneAppCore/Application/RecordingPillState.h"
#include "OrvaneClient/Api/ErrorPresentation.h"

#include "OrvaneAppCore/Application/FakePanel.h"
#include "OrvaneAppCore/Application/RecordingRig.h"
#include "OrvaneRecordingCore/ToneCapture.h"

#include <gtest/gtest.h>

#include <QRegularExpression>

#include <stdexcept>

namespace orvane {
namespace {

using namespace std::chrono_literals;
using namespace Qt::StringLiterals;
using test::FakePanel;
using test::runTask;
using test::waitUntil;

// Builds a detection as the detector would report it. A bundle with no known app falls back to the
// bundle as its display name and to a default app entry. The time is a constant, so two calls with
// the same arguments give the same values and a test can compare what the handler kept with a
// fresh meeting(900).
MeetingDetection meeting(std::int32_t pid, const QString& bundle = u"us.zoom.Zoom"_s)
{
    const auto app = KnownMeetingApp::bestMatch(KnownMeetingApp::defaults(), bundle);
    return MeetingDetection{pid, bundle, app ? app->displayName : bundle, app.value_or(KnownMeetingApp{}),
                            QDateTime::fromSecsSinceEpoch(1'700'000'000, Qt::UTC)};
}

// Puts the pill state and the meeting handler on one fake panel, over the rig's session, recording
// and commands. The two know each other: the handler gets a pointer to the pill, and the pill
// reaches the handler through a hook. Tests change pillEnabled or detectorFails, report events,
// and then read the panel's counters and the rig's logs.
class RecordingSurfaces : public ::testing::Test {
protected:
    RecordingSurfaces()
    {
        RecordingPillState::Hooks pillHooks;
        pillHooks.log = [this](const QString& line) { rig.logs << line; };
        pillHooks.pillEnabled = [this] { return pillEnabled; };
        // meetings is still null here. The hook looks it up when called, so the pill can be built
        // first, as the handler's services need its address.
        pillHooks.forgetRecordingSource = [this] { meetings->forgetRecordingSource(); };
        pill = std::make_unique<RecordingPillState>(RecordingPillState::Services{rig.session.get(), rig.recording.get(), &panel,
                                                                                 rig.commands.get(), rig.postStop.get(),
                                                                                 &SystemClock::wall()},
                                                    std::move(pillHooks), RecordingPillState::State{});

        // Stands in for the real detector: start keeps the handler in onEvent, where report()
        // calls it, and stop clears it. An empty onEvent therefore means that detection is off.
        MeetingPromptHandler::Detector detector;
        detector.start = [this](MeetingPromptHandler::EventHandler handler) {
            // Thrown before the handler is stored, so a failed start leaves onEvent as it was.
            if (detectorFails)
                throw std::runtime_error("the sound server cannot be watched");
            onEvent = std::move(handler);
        };
        detector.stop = [this] { onEvent = nullptr; };
        MeetingPromptHandler::Hooks hooks;
        hooks.log = [this](const QString& line) { rig.logs << line; };
        hooks.placement = [] { return PillPlacement::bottom; };
        hooks.environment = [] { return OrvaneEnvironment::production; };
        hooks.activateApplication = [this] { ++activations; };
        hooks.openMainWindow = [this] { ++mainWindowOpenings; };
        hooks.showRecordingInNotes = [this](const QString& id) { shownInNotes << id; };
        meetings = std::make_unique<MeetingPromptHandler>(
            detector,
            MeetingPromptHandler::Services{rig.session.get(), rig.recording.get(), &panel, rig.commands.get(), pill.get()},
            std::move(hooks), MeetingPromptHandler::State{});

        // Replaces the callback the rig installed, so the step to the recording phase now has to
        // come from the pill's handler. The tests that check the phase after a start rely on that.
        rig.recording->onStarted = [this](const QString& s, const QString& i) { pill->handleStarted(s, i); };
        rig.recording->onFinishing = [this] { pill->handleFinishing(); };
    }

    // Starts without a routine. A failed ASSERT returns from this helper only; the test is marked
    // as failed but carries on after the call.
    void startRecording()
    {
        const RecordingActionOutcome outcome = runTask(rig.commands->startRecording(), 60s);
        ASSERT_EQ(outcome.kind, RecordingActionOutcome::Kind::ok) << outcome.reason.toStdString();
    }
    // An event the detector reports, delivered on a later turn as it is;
    // returns once the handler has taken it (it logs every event it takes).
    void report(const MeetingDetectorEvent& event)
    {
        // Detection must have been switched on first, or there is no handler to call.
        ASSERT_TRUE(onEvent);
        // Counts lines instead of looking for one, because the same event may be reported twice in
        // a test. The pattern leaves out the "meeting-detector" lines for starting and stopping.
        const auto handled = [this] { return rig.logs.filter(QRegularExpression(u"^meeting-(detected|ended) "_s)).size(); };
        const qsizetype before = handled();
        onEvent(event);
        ASSERT_TRUE(waitUntil([&] { return handled() > before; }));
    }

    // The order matters: the rig reads the peer's address when it is built, and pill and meetings,
    // declared last, are destroyed before the rig and the panel they point to.
    test::BackendPeer peer;
    std::shared_ptr<test::ToneCaptureProvider> provider = std::make_shared<test::ToneCaptureProvider>();
    test::RecordingRig rig{peer, provider};
    FakePanel panel;
    bool pillEnabled = true;
    bool detectorFails = false;
    MeetingPromptHandler::EventHandler onEvent;
    int activations = 0;
    int mainWindowOpenings = 0;
    QStringList shownInNotes;
    std::unique_ptr<RecordingPillState> pill;
    std::unique_ptr<MeetingPromptHandler> meetings;
};

TEST_F(RecordingSurfaces, ThePillFollowsItsSettingDuringTheRecordingOnly)
{
    // Off before the start, so the recording runs with no pill at all until the setting changes.
    pillEnabled = false;
    startRecording();
    EXPECT_EQ(rig.session->phase().kind(), SessionPhase::Kind::recording);
    // The start time is kept even while the pill is hidden, so a pill shown later counts from the
    // real start and not from when it appeared.
    ASSERT_TRUE(pill->recordingStartedAt());
    EXPECT_EQ(panel.showing, FakePanel::Showing::nothing);

    pillEnabled = true;
    // Changing the flag does nothing by itself; the pill state reads it again when told to apply
    // the setting.
    pill->applyPillSetting();
    ASSERT_EQ(panel.showing, FakePanel::Showing::recordingPill);
    EXPECT_EQ(panel.pill->startTime, *pill->recordingStartedAt());
    EXPECT_EQ(panel.mode, FloatingPanel::Mode::recording());
    EXPECT_FALSE(panel.pill->paused());
    // Pausing is checked both ways: first the coordinator's toggle shows on the pill, then the
    // pill's toggle resumes the recording.
    rig.recording->togglePause();
    EXPECT_TRUE(panel.pill->paused());
    panel.pill->togglePause();
    EXPECT_FALSE(panel.pill->paused());

    pill->placementChanged();
    EXPECT_EQ(panel.positions, 1);
    pillEnabled = false;
    pill->applyPillSetting();
    EXPECT_EQ(panel.showing, FakePanel::Showing::nothing);

    // While finishing the setting changes nothing.
    pillEnabled = true;
    rig.state().pendingRecordingBanner.set(PostRecordingBanner::routineDelivered(u"Kunder"_s));
    // Taken before the stop, while the recording still has an active session to ask for.
    const QString sessionID = rig.recording->activeSessionIDText();
    runTask(rig.recording->stop(), 60s);
    // The pending banner set above becomes the last one when the recording finishes; with none
    // pending, the notes banner is used, as the next test shows.
    EXPECT_EQ(rig.state().lastRecordingBanner.get(), PostRecordingBanner::routineDelivered(u"Kunder"_s));
    EXPECT_EQ(rig.postStop->state().lastFinishedSessionID.get(), sessionID);
    EXPECT_EQ(pill->recordingStartedAt(), std::nullopt);
    ASSERT_EQ(panel.showing, FakePanel::Showing::finishingPill);
    // The count is needed because presenting the finishing pill a second time would leave showing
    // unchanged and go unnoticed.
    const int shown = panel.presentations;
    rig.session->setPhase(SessionPhase::finishing());
    pill->applyPillSetting();
    EXPECT_EQ(panel.presentations, shown);
    EXPECT_EQ(panel.showing, FakePanel::Showing::finishingPill);
}

TEST_F(RecordingSurfaces, FinishingWithoutAPendingBannerShowsTheNotesBannerAndHidesWithThePillOff)
{
    startRecording();
    // Switched off without applyPillSetting(), so the pill is still up when the stop begins.
    // Finishing has to read the setting itself and hide it, which is why at least one hide is
    // expected and not just an empty panel.
    pillEnabled = false;
    runTask(rig.recording->stop(), 60s);
    EXPECT_EQ(rig.state().lastRecordingBanner.get(), PostRecordingBanner::notes());
    EXPECT_EQ(panel.showing, FakePanel::Showing::nothing);
    EXPECT_GE(panel.hides, 1);
    EXPECT_EQ(rig.session->phase().kind(), SessionPhase::Kind::finishing);
}

// A routine the back-end refuses leaves the recording running and shows
// nothing; the finishing of the recording leaves the start's error as it is.
TEST_F(RecordingSurfaces, ARoutineTheBackEndRefusesShowsNothingAndFinishingKeepsTheStartError)
{
    const QJsonObject generate{{u"type"_s, u"generate"_s}, {u"config"_s, QJsonObject{{u"template_id"_s, u"tmpl-1"_s}}}};
    // The routine has to be in this list, which the commands read through the routines hook. That
    // way the start gets as far as applying it at the back-end, and the refusal shows up as a log
    // line while the start still answers ok.
    rig.routines = {Routine::fromJson(
        QJsonObject{{u"id"_s, u"r-gone"_s}, {u"name"_s, u"Ukemøte"_s}, {u"actions"_s, QJsonArray{generate}}})};
    const RecordingActionOutcome outcome = runTask(rig.commands->startRecording(u"r-gone"_s), 60s);
    ASSERT_EQ(outcome.kind, RecordingActionOutcome::Kind::ok) << outcome.reason.toStdString();
    EXPECT_FALSE(rig.logs.filter(u"applyRoutine failed: "_s).isEmpty()) << rig.logs.join(u'\n').toStdString();
    EXPECT_EQ(rig.state().startError.get(), std::nullopt);

    // Only a start writes the start error; the finishing handler does not.
    rig.state().startError.set(u"Feil fra forrige start"_s);
    runTask(rig.recording->stop(), 60s);
    EXPECT_EQ(rig.session->phase().kind(), SessionPhase::Kind::finishing);
    EXPECT_EQ(rig.state().startError.get(), u"Feil fra forrige start"_s);
}

// "Stopp" with nothing live does nothing; with a live recording it is the
// coordinator's stop.
TEST_F(RecordingSurfaces, StopIsANoopWithoutALiveRecordingAndTheCoordinatorsStopWithOne)
{
    EXPECT_EQ(runTask(pill->stopRecording(), 10s), RecordingActionOutcome::noop(u"not-recording"_s));
    // A noop must not move the session on to finishing either.
    EXPECT_EQ(rig.session->phase().kind(), SessionPhase::Kind::ready);
    startRecording();
    EXPECT_EQ(runTask(pill->stopRecording(), 60s), RecordingActionOutcome::ok());
    EXPECT_FALSE(rig.recording->hasActiveRecording());
    EXPECT_EQ(rig.session->phase().kind(), SessionPhase::Kind::finishing);
}

// The panel may keep its pill longer than the coordinator lives, so the pill's readings must not
// depend on the coordinator being there.
TEST_F(RecordingSurfaces, ThePillAnswersItsDefaultsOnceTheRecordingIsGone)
{
    startRecording();
    ASSERT_TRUE(panel.pill);
    // The live recording is ended before its coordinator is destroyed. The rig's destructor then
    // finds a null pointer and skips its own teardown.
    runTask(rig.recording->teardown());
    rig.recording.reset();
    EXPECT_FALSE(panel.pill->paused());
    EXPECT_FALSE(panel.pill->capturing());
    EXPECT_EQ(panel.pill->elapsed(), 0.0);
    EXPECT_EQ(panel.pill->level(), 0.0);
    // There is no result to compare: the check is that the call returns with no coordinator left
    // to toggle.
    panel.pill->togglePause();
}

TEST_F(RecordingSurfaces, MeetingsAreOfferedWithdrawnAndOfferedAgainAfterADismissal)
{
    meetings->meetingDetectionChanged(true);
    EXPECT_TRUE(rig.logs.contains(u"meeting-detector started"_s));
    report(MeetingDetectorEvent::started(meeting(4242)));
    // Same process, other bundle: it is listed as a second meeting but brings no second offer,
    // since the process already has one on the panel.
    report(MeetingDetectorEvent::started(meeting(4242, u"com.microsoft.teams"_s)));
    ASSERT_EQ(meetings->detectedMeetings().size(), 2);
    EXPECT_TRUE(rig.logs.contains(u"meeting-detected app=Zoom bundle=us.zoom.Zoom pid=4242 kind=dedicated"_s));
    ASSERT_EQ(panel.offers.size(), 1u);
    EXPECT_EQ(panel.mode, FloatingPanel::Mode::offer(4242));

    // A dismissal holds while the process stays in its meeting, so the repeated event below leaves
    // the count at one.
    panel.dismiss();
    report(MeetingDetectorEvent::started(meeting(4242)));
    EXPECT_EQ(panel.offers.size(), 1u);

    // The process ends: both entries go, and it is offered again later.
    report(MeetingDetectorEvent::stopped(4242, u"us.zoom.Zoom"_s));
    EXPECT_TRUE(meetings->detectedMeetings().isEmpty());
    EXPECT_TRUE(rig.logs.contains(u"meeting-ended bundle=us.zoom.Zoom pid=4242"_s));
    report(MeetingDetectorEvent::started(meeting(4242)));
    EXPECT_EQ(panel.offers.size(), 2u);
    // This time the offer was not dismissed; the end of the meeting takes it off the panel.
    report(MeetingDetectorEvent::stopped(4242, u"us.zoom.Zoom"_s));
    EXPECT_EQ(panel.showing, FakePanel::Showing::nothing);

    report(MeetingDetectorEvent::started(meeting(77, u"slack"_s)));
    // Switching detection off with a meeting still listed must empty the list and the panel
    // without waiting for an end event, and must stop the detector, which clears onEvent.
    meetings->meetingDetectionChanged(false);
    EXPECT_EQ(panel.showing, FakePanel::Showing::nothing);
    EXPECT_TRUE(meetings->detectedMeetings().isEmpty());
    EXPECT_FALSE(onEvent);
    EXPECT_TRUE(rig.logs.contains(u"meeting-detector stopped"_s));

    // The handler has to catch the detector's exception and log its text; if it escaped, the test
    // would fail here.
    detectorFails = true;
    meetings->meetingDetectionChanged(true);
    EXPECT_TRUE(rig.logs.contains(u"meeting-detector failed to start: the sound server cannot be watched"_s));
}

// Covers the phases in which accepting does not start a recording. The ready phase, where it does,
// is covered by the test of the meeting's end below.
TEST_F(RecordingSurfaces, AcceptingAnOfferDependsOnThePhase)
{
    struct Case {
        // Only names the case in a failure message.
        const char* name;
        SessionPhase phase;
        MeetingPromptAcceptance action;
    };
    const std::array cases{
        Case{"signed out", SessionPhase::signedOut(), MeetingPromptAcceptance::bringToFront},
        Case{"finishing", SessionPhase::finishing(), MeetingPromptAcceptance::bringToFront},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        rig.session->setPhase(c.phase);
        EXPECT_EQ(meetings->acceptMeetingPrompt(meeting(5)), c.action);
    }
    // One activation for each of the two cases in the table.
    EXPECT_EQ(activations, 2);
    EXPECT_TRUE(rig.logs.contains(u"meeting-prompt accepted app=Zoom bundle=us.zoom.Zoom action=bringToFront"_s));

    rig.session->setPhase(SessionPhase::ready(rig.user, rig.org));
    // Started by hand, not from the offer. Accepting is then ignored and the meeting does not
    // become the recording's source, so the recording stays untied to it.
    startRecording();
    EXPECT_EQ(meetings->acceptMeetingPrompt(meeting(5)), MeetingPromptAcceptance::ignore);
    EXPECT_TRUE(rig.logs.contains(u"meeting-prompt accepted app=Zoom bundle=us.zoom.Zoom action=ignore"_s));
    EXPECT_EQ(meetings->recordingSourceDetection(), std::nullopt);
}

TEST_F(RecordingSurfaces, TheEndOfTheRecordedMeetingOffersToStopOnce)
{
    meetings->meetingDetectionChanged(true);
    report(MeetingDetectorEvent::started(meeting(900)));
    ASSERT_EQ(panel.offers.size(), 1u);
    // Accepts the way the panel does, through its callback. The start runs on later turns, hence
    // the wait for the phase.
    panel.callbacks().onAccepted(panel.offers.front());
    ASSERT_TRUE(waitUntil([&] { return rig.session->phase().kind() == SessionPhase::Kind::recording; }, 60s))
        << rig.logs.join(u'\n').toStdString();
    // The accepted meeting is remembered as the source, which is what lets its end bring up the
    // question below.
    EXPECT_EQ(meetings->recordingSourceDetection(), meeting(900));
    EXPECT_EQ(panel.showing, FakePanel::Showing::recordingPill);

    report(MeetingDetectorEvent::stopped(900, u"us.zoom.Zoom"_s));
    ASSERT_EQ(panel.showing, FakePanel::Showing::meetingEnded);
    EXPECT_EQ(panel.ended->displayName, u"Zoom"_s);
    EXPECT_TRUE(meetings->endedPromptShown());
    // Continuing brings the pill back with the original start time, so the elapsed time does not
    // begin again at zero.
    panel.ended->onContinue();
    ASSERT_EQ(panel.showing, FakePanel::Showing::recordingPill);
    EXPECT_EQ(panel.pill->startTime, *pill->recordingStartedAt());
    // The same meeting comes back and ends once more. The user has already chosen to continue, so
    // the count of prompts stays at one.
    report(MeetingDetectorEvent::started(meeting(900)));
    report(MeetingDetectorEvent::stopped(900, u"us.zoom.Zoom"_s));
    EXPECT_EQ(panel.endedPrompts, 1);

    // The pill's open shows the recording; its stop hides the panel at once
    // and stops on a later turn.
    panel.pill->open();
    EXPECT_EQ(mainWindowOpenings, 1);
    EXPECT_EQ(shownInNotes, QStringList{rig.recording->activeSessionIDText()});
    panel.pill->stop();
    EXPECT_EQ(panel.showing, FakePanel::Showing::nothing);
    ASSERT_TRUE(waitUntil([&] { return !rig.recording->hasActiveRecording(); }, 60s));
    // Once the recording is over, its source and the prompt flag are reset, so neither carries
    // over to the next recording.
    EXPECT_EQ(meetings->recordingSourceDetection(), std::nullopt);
    EXPECT_FALSE(meetings->endedPromptShown());
    // Both answers come from the handler's hooks. The rig itself runs in the local environment, so
    // production here can only be the fixture's own hook.
    EXPECT_EQ(panel.callbacks().placement(), PillPlacement::bottom);
    EXPECT_EQ(panel.callbacks().currentEnvironment(), OrvaneEnvironment::production);
}

} // namespace
} // namespace orvane
