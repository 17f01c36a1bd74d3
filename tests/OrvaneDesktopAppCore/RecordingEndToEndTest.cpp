/*
 * Records a tone from the sound server through the real capture session and the recording
 * coordinator, then checks what the peer received. The fixture lets the rig set itself up, then
 * replaces its coordinator with one that uses the desktop capture provider. Two session clocks
 * move only when the test advances them, while the audio plays in real time. The received chunks
 * are joined into one MP4 file, whose length as read by ffprobe is compared with the samples the
 * session counted.
 */
#include "OrvaneDesktopAppCore/DesktopRecordingCaptureProvider.h"
#include "OrvaneDesktopAudioCore/Capture/CaptureSession.h"
#include "OrvanePlatform/UserDefaults.h"
#include "OrvaneRecordingCore/CoordinatorRig.h"

#include "OrvaneDesktopAudioCore/SoundServerTestTools.h"

#include <QFile>
#include <QProcess>

using namespace Qt::StringLiterals;

using namespace orvane;
using namespace orvane::test;

namespace {

// The application's own capture provider, with the session clocks in the
// test's hand.
CaptureSession::Dependencies manualClocks(ManualClock& firstFrames, ManualClock& routeRestart)
{
    // Only the addresses of the clocks are handed on, so both must outlive the sessions made with
    // them.
    CaptureSession::Dependencies dependencies;
    dependencies.firstFramesClock = &firstFrames;
    dependencies.routeRestartClock = &routeRestart;
    return dependencies;
}

struct RecordingEndToEndTest : CoordinatorRig {
    ManualClock firstFramesClock;
    ManualClock routeClock;
    QTemporaryDir settingsDir;
    UserDefaults defaults{settingsDir.filePath(QStringLiteral("defaults.json"))};
    // Declared after the settings and the clocks because its initializer uses them.
    std::shared_ptr<DesktopRecordingCaptureProvider> sessions = std::make_shared<DesktopRecordingCaptureProvider>(
        std::make_shared<MicDeviceStore>(defaults, [this](const QString& line) { logs << line; }),
        manualClocks(firstFramesClock, routeClock));
    AudioFiles files;

    void SetUp() override
    {
        // Set before the rig starts, so that a capture following the server's defaults finds the
        // test's own devices.
        pactl({QStringLiteral("set-default-source"), QStringLiteral("virtual_mic")});
        pactl({QStringLiteral("set-default-sink"), QStringLiteral("speakers")});
        CoordinatorRig::SetUp();
        // The same wiring with the real capture session in place of the tone.
        coordinator.reset();
        makeCoordinatorWith(sessions);
    }

    void makeCoordinatorWith(std::shared_ptr<RecordingCaptureProviding> captureProvider)
    {
        RecordingCoordinator::Platform platform;
        platform.wallClock = &clock;
        platform.monotonicClock = &clock;
        platform.socketClock = &socketClock;
        platform.offlineSimulation = &offline;
        // Retries are dropped, so the chunks have to arrive without the help of a scheduled one.
        platform.scheduleRetry = [](double, std::function<void()>) {};
        platform.configuration = [](OrvaneEnvironment) {
            Configuration c;
            c.socketURL = s_realtime->url();
            c.frontendURL = QUrl(QStringLiteral("https://app.orvane.example"));
            return c;
        };
        coordinator = std::make_unique<RecordingCoordinator>(
            client.get(), std::move(captureProvider), [this](const QString& line) { logs << line; }, OrvaneEnvironment::local,
            []() -> QCoro::Task<QString> { co_return QStringLiteral("rec-token"); }, [] { return false; }, [] { return false; },
            [this] { return queue; }, platform);
    }
};

TEST_F(RecordingEndToEndTest, TwentySecondsCapturedArriveWholeAtThePeer)
{
    const QString tone = files.tone(440, 20.0, 0.4);
    drive(coordinator->startCapture(u"ses-1"_s, u"0123456789abcdef"_s));
    ASSERT_TRUE(waitUntil([&] { return coordinator->socketConnected(); }));
    {
        // The capture's pumps run on this thread: keep its event loop turning
        // while the tone plays.
        Player mic(tone, QStringLiteral("mic_feed"));
        // A wait of zero only polls the player, which leaves waitUntil free to run the event loop
        // in between.
        ASSERT_TRUE(waitUntil([&] { return mic.waitForEnd(0); }, std::chrono::seconds(60)));
    }
    firstFramesClock.advance(std::chrono::seconds(2));
    // Kept alive past the stop, which lets go of the coordinator's copy.
    const std::shared_ptr<RecordingCapturing> capture = coordinator->capture();
    ASSERT_TRUE(capture);
    // The cast to a reference throws if the provider handed out another kind of capture, so the
    // sample counts below always come from a real session.
    auto& session = dynamic_cast<CaptureSession&>(*capture);
    drive(coordinator->stop(), [&] { return chunksPending(); });
    // The two sources run side by side, so the longer one gives the length and not their sum:
    // 960000 samples at 48000 a second are 20 s.
    const double captured = double(std::max(session.micSamplesFed(), session.systemSamplesFed())) / 48000.0;

    const auto chunks = receivedChunks();
    ASSERT_FALSE(chunks.empty());
    // The first chunk carries the initialization segment; its moov box ends
    // where the first moof begins.
    const QByteArray first = chunks.front().audio;
    const qsizetype moof = first.indexOf("moof");
    ASSERT_GT(moof, 4);
    // An MP4 box starts with a four-byte size before its type. With "moof" found at 700, the box
    // begins at 696, and the first 696 bytes are the initialization segment.
    const QByteArray init = first.left(moof - 4);
    QByteArray file = init;
    // The file already starts with the initialization segment, so it is cut from each chunk that
    // repeats it, the first included.
    for (const auto& c : chunks)
        file += c.audio.startsWith(init) ? c.audio.mid(init.size()) : c.audio;

    const QString path = dir.filePath(QStringLiteral("received.mp4"));
    QFile out(path);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    out.write(file);
    out.close();
    QProcess probe;
    probe.start(QStringLiteral("ffprobe"),
                {u"-v"_s, u"error"_s, u"-show_entries"_s, u"format=duration"_s, u"-of"_s, u"csv=p=0"_s, path});
    ASSERT_TRUE(probe.waitForFinished(60000));
    // Text that is no number reads as 0, which then fails the comparison with the captured length.
    const double duration = probe.readAllStandardOutput().trimmed().toDouble();
    std::printf("captured %.2f s, the peer's chunks play %.2f s in %zu chunks\n", captured, duration, chunks.size());
    EXPECT_GE(captured, 19.0);
    EXPECT_NEAR(duration, captured, 1.1);
    EXPECT_EQ(queue->pendingChunkCount(u"0123456789abcdef"_s), 0);
    EXPECT_EQ(coordinator->lastStatus(), u"opptak ferdig — fortsett i webappen"_s);
}

} // namespace
