// A meeting application (parec posing as one) starts using the microphone:
// the real meeting detector on the sound server reports it, the model offers
// it in the floating panel, and accepting the offer records from the
// microphone to the stateful back-end peer.
#include "OrvaneAppCore/Application/MeetingPromptHandler.h"
#include "OrvaneAppCore/Application/RecordingPillState.h"

#include "OrvaneAppCore/Application/FakePanel.h"
#include "OrvaneAppCore/Application/RecordingRig.h"
#include "OrvaneDesktopAppCore/DesktopRecordingCaptureProvider.h"
#include "OrvaneDesktopAppCore/MicDeviceStore.h"
#include "OrvaneDesktopAudioCore/MeetingDetection/MeetingDetector.h"
#include "OrvaneDesktopAudioCore/SoundServerTestTools.h"

#include <gtest/gtest.h>

namespace orvane {
namespace {

using namespace std::chrono_literals;
using namespace Qt::StringLiterals;
using test::runTask;
using test::waitUntil;

// Runs one meeting from detection to stop with the real detector, capture provider and recording
// session; the panel is a fake and the server a local peer. The detector reports to the prompt
// handler, which puts an offer in the panel; the test answers by calling the panel's callbacks, as
// a user's click would. The recorder's own callbacks then move the pill on. All steps cross
// processes or the event loop, so each is waited for before the next.
TEST(MeetingRecording, AnAcceptedOfferRecordsTheMeetingToTheServer)
{
    // Set before anything captures, so that the default microphone is the virtual one.
    test::pactl({u"set-default-source"_s, u"virtual_mic"_s});
    test::AudioFiles files;
    test::Player voice(files.tone(440, 60.0, 0.4), u"mic_feed"_s);
    test::BackendPeer peer;
    QTemporaryDir folder;
    UserDefaults defaults(folder.filePath(u"defaults.json"_s));
    auto micDevices = std::make_shared<MicDeviceStore>(defaults, [](const QString&) {});
    test::RecordingRig rig(peer, std::make_shared<DesktopRecordingCaptureProvider>(micDevices));
    test::FakePanel panel;

    RecordingPillState::Hooks pillHooks;
    pillHooks.pillEnabled = [] { return true; };
    // The pill's hook needs the handler and the handler needs the pill. The hook captures this
    // pointer by reference and the handler is created further down, so the hook must not run
    // before then.
    std::unique_ptr<MeetingPromptHandler> meetings;
    pillHooks.forgetRecordingSource = [&] { meetings->forgetRecordingSource(); };
    RecordingPillState pill(RecordingPillState::Services{rig.session.get(), rig.recording.get(), &panel, rig.commands.get(),
                                                         rig.postStop.get(), &SystemClock::wall()},
                            std::move(pillHooks), RecordingPillState::State{});
    MeetingDetector detector(KnownMeetingApp::defaults(), 1.0, 2.0);
    MeetingPromptHandler::Hooks hooks;
    hooks.log = [&](const QString& line) { rig.logs << line; };
    meetings = std::make_unique<MeetingPromptHandler>(
        MeetingPromptHandler::detectorOf(detector),
        MeetingPromptHandler::Services{rig.session.get(), rig.recording.get(), &panel, rig.commands.get(), &pill},
        std::move(hooks), MeetingPromptHandler::State{});
    rig.recording->onStarted = [&](const QString& s, const QString& i) { pill.handleStarted(s, i); };
    rig.recording->onFinishing = [&] { pill.handleFinishing(); };
    // Switched on after the callbacks are wired and before the meeting application starts, so the
    // offer below answers a new microphone user.
    meetings->meetingDetectionChanged(true);

    test::FakeMeetingApp zoom({u"application.name=Zoom Meeting"_s, u"application.id=us.zoom.Zoom"_s});
    ASSERT_TRUE(waitUntil([&] { return !panel.offers.empty(); }, 20s)) << rig.logs.join(u'\n').toStdString();
    const MeetingDetection offered = panel.offers.front();
    EXPECT_EQ(offered.pid, zoom.pid());
    EXPECT_EQ(offered.displayName, u"Zoom"_s);
    EXPECT_TRUE(rig.logs.contains(u"meeting-detected app=Zoom bundle=us.zoom.Zoom pid=%1 kind=dedicated"_s.arg(zoom.pid())));

    // The user takes the offer.
    panel.callbacks().onAccepted(offered);
    ASSERT_TRUE(waitUntil([&] { return rig.recording->hasActiveRecording() && rig.recording->chunkCount() >= 3; }, 60s))
        << rig.logs.join(u'\n').toStdString();
    // Read while the recording is active, since the checks after the stop still ask the server
    // about this input.
    const QString inputID = rig.recording->activeInputIDText();
    EXPECT_TRUE(peer.sessionIDs().contains(rig.recording->activeSessionIDText()));
    // The recorder's own count says nothing of delivery, so the server's copy is waited for
    // separately.
    EXPECT_TRUE(waitUntil([&] { return peer.chunks(inputID).size() >= 3; }, 30s));
    EXPECT_EQ(panel.showing, test::FakePanel::Showing::recordingPill);
    // Our own recording stream is never taken for a meeting.
    EXPECT_EQ(meetings->detectedMeetings().size(), 1);

    // The meeting ends: the user is offered to stop, and stops.
    zoom.exit();
    // Has to be an assertion: the prompt dereferenced next is empty until the panel has been given
    // one.
    ASSERT_TRUE(waitUntil([&] { return panel.showing == test::FakePanel::Showing::meetingEnded; }, 20s));
    panel.ended->onStop();
    ASSERT_TRUE(waitUntil([&] { return !rig.recording->hasActiveRecording(); }, 60s));
    EXPECT_EQ(peer.inputStatus(inputID), u"processing"_s);
    const QList<qint64> held = peer.chunks(inputID);
    EXPECT_GE(held.size(), 3);
    // The detector is declared after the handler's pointer and so is destroyed before it;
    // detection is turned off here while both still exist.
    meetings->meetingDetectionChanged(false);
}

} // namespace
} // namespace orvane
