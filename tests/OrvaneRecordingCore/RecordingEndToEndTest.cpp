/*
 * Plays a tone through the sound server into the real capture session and checks that the peer's
 * chunks join into one playable recording of matching length. The provider builds a session for
 * each start and keeps the latest, wrapped in an adapter, so the test can read its sample counts
 * after the stop. The fixture reuses the rig's peers, queue and clocks but rebuilds the
 * coordinator around this provider. Audio flows in real time while the coordinator's waits run on
 * the manual clock. It needs pactl, the named sound devices and ffprobe.
 */
#include "OrvaneDesktopAudioCore/CaptureSession.h"
#include "OrvaneRecordingCore/CoordinatorRig.h"

#include "../OrvaneDesktopAudioCore/SoundServerTestTools.h"

#include <QFile>
#include <QProcess>

using namespace orvane;
using namespace orvane::test;

namespace {

// The real desktop capture session behind the coordinator's capture
// interface, each requirement forwarded unchanged.
class CaptureSessionCapture final : public RecordingCapturing {
public:
    // Takes ownership; the session must not be null, as every call dereferences it unchecked.
    explicit CaptureSessionCapture(std::unique_ptr<CaptureSession> session) : m_session(std::move(session)) {}

    CaptureSession& session() { return *m_session; }

    Channel<FMP4AACEncoder::Segment> segments() const override { return m_session->segments(); }
    Channel<CaptureLevelReading> levels() const override { return m_session->levels(); }
    Channel<CaptureDiagnosticEvent> diagnostics() const override { return m_session->diagnostics(); }
    bool echoCancellationActive() const override { return m_session->echoCancellationActive(); }
    void start() override { m_session->start(); }
    // Hands back the session's own task, so this object has to live until that task has ended.
    QCoro::Task<void> stop() override { return m_session->stop(); }
    void setSourceMode(CaptureSourceMode mode) override { m_session->setSourceMode(mode); }
    std::vector<CaptureDiagnosticEvent> drainBufferedDiagnostics() override
    {
        return m_session->drainBufferedDiagnostics();
    }

private:
    std::unique_ptr<CaptureSession> m_session;
};

class CaptureSessionProvider final : public RecordingCaptureProviding {
public:
    // Sessions receive the addresses of these two clocks, so the provider must outlive them. Being
    // declared before last, the clocks are also destroyed after it.
    ManualClock firstFramesClock;
    ManualClock routeClock;
    std::shared_ptr<CaptureSessionCapture> last;

    PreparedCapture makeCapture(CaptureSourceMode mode, bool) override
    {
        CaptureSession::Dependencies dependencies;
        dependencies.firstFramesClock = &firstFramesClock;
        dependencies.routeRestartClock = &routeClock;
        last = std::make_shared<CaptureSessionCapture>(std::make_unique<CaptureSession>(
            64000, mode, nullptr, std::nullopt, false, 48000, 30, 0.005f, dependencies));
        return PreparedCapture{last, std::nullopt, std::nullopt};
    }
    // Microphone selection does nothing here; the default source set in SetUp is meant to supply
    // the sound.
    std::optional<QString> selectMicrophone(const std::optional<QString>&) override { return std::nullopt; }
    void switchMicrophone(RecordingCapturing&) override {}
};

struct RecordingEndToEndTest : CoordinatorRig {
    std::shared_ptr<CaptureSessionProvider> sessions = std::make_shared<CaptureSessionProvider>();
    AudioFiles files;

    void SetUp() override
    {
        pactl({QStringLiteral("set-default-source"), QStringLiteral("virtual_mic")});
        pactl({QStringLiteral("set-default-sink"), QStringLiteral("speakers")});
        // Has to come before the rebuild, since it creates the client and the queue that the new
        // coordinator takes.
        CoordinatorRig::SetUp();
        // The same wiring with the real capture session in place of the tone.
        coordinator.reset();
        makeCoordinatorWith(sessions);
    }

    // Unlike the rig's version, the token neither waits nor fails, the queue is always handed out,
    // and the second yes/no callback answers false.
    void makeCoordinatorWith(std::shared_ptr<RecordingCaptureProviding> captureProvider)
    {
        RecordingCoordinator::Platform platform;
        platform.wallClock = &clock;
        platform.monotonicClock = &clock;
        platform.socketClock = &socketClock;
        platform.offlineSimulation = &offline;
        // Retries are dropped, so a scheduled one cannot be what completes the recording.
        platform.scheduleRetry = [](double, std::function<void()>) {};
        platform.configuration = [](OrvaneEnvironment) {
            Configuration c;
            c.socketURL = s_realtime->url();
            c.frontendURL = QUrl(QStringLiteral("https://app.orvane.example"));
            return c;
        };
        coordinator = std::make_unique<RecordingCoordinator>(
            client.get(), std::move(captureProvider), [this](const QString& line) { logs << line; },
            OrvaneEnvironment::local, []() -> QCoro::Task<QString> { co_return QStringLiteral("rec-token"); },
            [] { return false; }, [] { return false; }, [this] { return queue; }, platform);
    }
};

TEST_F(RecordingEndToEndTest, TwentySecondsCapturedArriveWholeAtThePeer)
{
    const QString tone = files.tone(440, 20.0, 0.4);
    drive(coordinator->startCapture("ses-1", "0123456789abcdef"));
    ASSERT_TRUE(waitUntil([&] { return coordinator->socketConnected(); }));
    {
        // The capture's pumps run on this thread: keep its event loop turning
        // while the tone plays.
        Player mic(tone, QStringLiteral("mic_feed"));
        // The zero makes each poll return at once; a blocking wait would stop the event loop the
        // pumps depend on.
        ASSERT_TRUE(waitUntil([&] { return mic.waitForEnd(0); }, std::chrono::seconds(60)));
    }
    sessions->firstFramesClock.advance(std::chrono::seconds(2));
    CaptureSession& session = sessions->last->session();
    // Time stands still while chunks await their acks, so the stop does not run out of time before
    // the peer has answered.
    drive(coordinator->stop(), [&] { return chunksPending(); });
    // The larger of the two counts is taken as the length: 960,000 samples at 48,000 per second
    // give 20.0 s.
    const double captured =
        double(std::max(session.micSamplesFed(), session.systemSamplesFed())) / 48000.0;

    const auto chunks = receivedChunks();
    ASSERT_FALSE(chunks.empty());
    // The first chunk carries the initialization segment; its moov box ends
    // where the first moof begins.
    const QByteArray first = chunks.front().audio;
    const qsizetype moof = first.indexOf("moof");
    // An MP4 box starts with a four-byte size ahead of its four-byte type. If "moof" is found at
    // 1204, its box starts at 1200 and the first 1200 bytes are the initialization segment. The
    // check also rejects -1, for not found, and an empty initialization segment.
    ASSERT_GT(moof, 4);
    const QByteArray init = first.left(moof - 4);
    QByteArray file = init;
    // A chunk may carry the initialization segment again; it is cut off so the file holds it once.
    // Chunks are joined in the order received, not sorted by number.
    for (const auto& c : chunks)
        file += c.audio.startsWith(init) ? c.audio.mid(init.size()) : c.audio;

    const QString path = dir.filePath(QStringLiteral("received.mp4"));
    QFile out(path);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    out.write(file);
    out.close();
    QProcess probe;
    probe.start(QStringLiteral("ffprobe"), {"-v", "error", "-show_entries", "format=duration", "-of", "csv=p=0", path});
    ASSERT_TRUE(probe.waitForFinished(60000));
    // Unreadable output becomes 0, which then fails the comparison with the captured length.
    const double duration = probe.readAllStandardOutput().trimmed().toDouble();
    std::printf("captured %.2f s, the peer's chunks play %.2f s in %zu chunks\n", captured, duration, chunks.size());
    // Guards the next check, which two very short lengths would also pass: 0.5 s captured and 0 s
    // received differ by less than 1.1.
    EXPECT_GE(captured, 19.0);
    // For 20.0 s captured, anything from 18.9 to 21.1 s passes.
    EXPECT_NEAR(duration, captured, 1.1);
    EXPECT_EQ(queue->pendingChunkCount("0123456789abcdef"), 0);
    EXPECT_EQ(coordinator->lastStatus(), "opptak ferdig — fortsett i webappen");
}

} // namespace
