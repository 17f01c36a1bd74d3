#include "OrvaneRecordingCore/CoordinatorRig.h"

#include <array>
#include <cmath>

using namespace Qt::StringLiterals;

using namespace orvane;
using namespace orvane::test;

namespace {

struct RecordingCaptureHealthTest : CoordinatorRig {
    struct Line {
        double secondsAfterLastChunk;
        QString text;
    };

    // Moves the manual clock on in 100 ms steps for the given seconds and
    // collects the watchdog's lines with the time at which each appeared.
    std::vector<Line> run(double seconds, const QDateTime& lastChunkAt)
    {
        std::vector<Line> lines;
        for (int step = 0; step < int(std::lround(seconds * 10)); ++step) {
            const qsizetype before = logs.size();
            clock.advance(100ms);
            QCoreApplication::processEvents();
            for (qsizetype i = before; i < logs.size(); ++i)
                if (logs[i].contains(u"capture stalled"_s) || logs[i].contains(u"capture recovered"_s))
                    lines.push_back({double(lastChunkAt.msecsTo(now())) / 1000.0, logs[i]});
        }
        return lines;
    }

    QDateTime now() const { return SystemClock::toDateTime(clock.now()); }
    QDateTime lastChunkAt() const { return *coordinator->captureHeartbeat()->lastFrameAt; }
};

TEST_F(RecordingCaptureHealthTest, AStallIsLoggedEveryTenSecondsAndCapturedTimeStopsWhileItLasts)
{
    startRecording();
    feed(1.2);
    ASSERT_TRUE(waitUntil([&] { return coordinator->chunkCount() == 1; }));
    const QDateTime lastChunk = lastChunkAt();
    const double capturedBefore = coordinator->capturedElapsed();

    const std::vector<Line> lines = run(26.0, lastChunk);
    ASSERT_EQ(lines.size(), 3u) << logs.join(u"\n"_s).toStdString();
    // Checks every half second: the first line at the first check past 5 s,
    // each further one at the first check at least 10 s after it.
    EXPECT_GT(lines[0].secondsAfterLastChunk, 5.0);
    EXPECT_LE(lines[0].secondsAfterLastChunk, 5.5);
    for (std::size_t i = 1; i < lines.size(); ++i) {
        EXPECT_GE(lines[i].secondsAfterLastChunk - lines[i - 1].secondsAfterLastChunk, 10.0);
        EXPECT_LT(lines[i].secondsAfterLastChunk - lines[i - 1].secondsAfterLastChunk, 10.5);
    }
    for (const Line& line : lines)
        EXPECT_TRUE(line.text.endsWith(QStringLiteral("⚠ capture stalled — no audio frames for %1s (mode=Begge, chunks=1)")
                                           .arg(std::llround(line.secondsAfterLastChunk))))
            << line.text.toStdString();
    EXPECT_TRUE(coordinator->captureStalled());
    // Captured time counted up to the last check that still saw the capture
    // alive (the first check after the chunk counts its whole half second),
    // and not a moment of the stall.
    const double captured = coordinator->capturedElapsed();
    EXPECT_GT(captured, capturedBefore);
    EXPECT_LE(captured, capturedBefore + 5.5);
    EXPECT_EQ(run(5.0, lastChunk).size(), 0u);
    EXPECT_EQ(coordinator->capturedElapsed(), captured);

    feed(1.0);
    ASSERT_TRUE(waitUntil([&] { return coordinator->chunkCount() == 2; }));
    const std::vector<Line> after = run(3.0, lastChunkAt());
    ASSERT_EQ(after.size(), 1u);
    EXPECT_TRUE(after[0].text.endsWith(u"capture recovered — audio frames flowing again"_s));
    EXPECT_FALSE(coordinator->captureStalled());
    // Only the half second since the previous check counts at the first live tick.
    EXPECT_NEAR(coordinator->capturedElapsed(), captured + 3.0, 1e-9);
}

TEST_F(RecordingCaptureHealthTest, APauseIsNoStallAndAddsNoCapturedTime)
{
    startRecording();
    feed(1.2);
    ASSERT_TRUE(waitUntil([&] { return coordinator->chunkCount() == 1; }));
    ASSERT_EQ(coordinator->setPaused(true).kind, RecordingActionOutcome::Kind::ok);
    run(0.5, lastChunkAt());
    const double capturedAtPause = coordinator->capturedElapsed();

    EXPECT_TRUE(run(30.0, lastChunkAt()).empty());
    EXPECT_FALSE(coordinator->captureStalled());
    EXPECT_EQ(coordinator->capturedElapsed(), capturedAtPause);

    // The resume counts as a fresh frame: no stall for the paused stretch,
    // and captured time grows again from the next check.
    ASSERT_EQ(coordinator->setPaused(false).kind, RecordingActionOutcome::Kind::ok);
    EXPECT_TRUE(run(4.0, lastChunkAt()).empty());
    EXPECT_NEAR(coordinator->capturedElapsed(), capturedAtPause + 4.0, 1e-9);
}

TEST_F(RecordingCaptureHealthTest, WhileTheSoundServerIsGoneTheTimeStandsStillFromTheNextCheckAndTheViewsAreTold)
{
    startRecording();
    feed(1.2);
    ASSERT_TRUE(waitUntil([&] { return coordinator->chunkCount() == 1; }));
    int changes = 0;
    QObject::connect(coordinator.get(), &RecordingCoordinator::captureSourceHealthChanged, [&] { ++changes; });

    // A missing microphone while the system audio is recorded stops nothing.
    capture().health.microphoneMissing = true;
    const double beforeMicrophoneLoss = coordinator->capturedElapsed();
    run(1.0, lastChunkAt());
    EXPECT_TRUE(coordinator->microphoneMissing());
    EXPECT_FALSE(coordinator->soundServerLost());
    EXPECT_GT(coordinator->capturedElapsed(), beforeMicrophoneLoss);
    EXPECT_TRUE(logs.join(u'\n').contains(u"⚠ microphone gone — no input left but monitors; waiting for one"_s));

    // The server goes: not a moment more is counted, though the last chunk
    // is not five seconds old yet.
    capture().health = {true, false};
    run(0.5, lastChunkAt());
    const double atLoss = coordinator->capturedElapsed();
    EXPECT_TRUE(coordinator->soundServerLost());
    EXPECT_FALSE(coordinator->microphoneMissing());
    // The meters show no sound rather than the last one.
    EXPECT_EQ(coordinator->micLevel(), 0.0f);
    EXPECT_EQ(coordinator->systemLevel(), 0.0f);
    EXPECT_FALSE(coordinator->micActive());
    run(3.0, lastChunkAt());
    EXPECT_EQ(coordinator->capturedElapsed(), atLoss);
    EXPECT_TRUE(logs.join(u'\n').contains(u"⚠ sound server gone — nothing is captured until it returns"_s));

    // It returns, and chunks flow again.
    capture().health = {};
    feed(1.0);
    ASSERT_TRUE(waitUntil([&] { return coordinator->chunkCount() == 2; }));
    run(1.0, lastChunkAt());
    EXPECT_FALSE(coordinator->soundServerLost());
    EXPECT_GT(coordinator->capturedElapsed(), atLoss);
    EXPECT_TRUE(logs.join(u'\n').contains(u"sound server back — capture reconnected"_s));
    EXPECT_EQ(changes, 3);
}

TEST_F(RecordingCaptureHealthTest, LevelsAndDiagnosticsMarkWhichSourceDeliversFrames)
{
    startRecording();
    capture().sendLevel(0.001f, 0.0011f);
    ASSERT_TRUE(waitUntil([&] { return coordinator->systemLevel() == 0.0011f; }));
    EXPECT_FALSE(coordinator->micHasFrames());
    EXPECT_TRUE(coordinator->systemHasFrames());

    struct Case {
        CaptureDiagnosticEvent::Kind kind;
        QString message;
        QString line;
    };
    const std::array cases{
        Case{CaptureDiagnosticEvent::Kind::error, u"device lost"_s, u"] capture ✗: device lost"_s},
        Case{CaptureDiagnosticEvent::Kind::info, u"tap ready"_s, u"] capture: tap ready"_s},
        Case{CaptureDiagnosticEvent::Kind::warning, u"mic first frame: late"_s, u"] capture ⚠: mic first frame: late"_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line.toStdString());
        EXPECT_FALSE(coordinator->micHasFrames());
        capture().sendDiagnostic({c.kind, c.message});
        ASSERT_TRUE(waitUntil([&] { return !logsContaining(c.line).isEmpty(); }));
    }
    EXPECT_TRUE(coordinator->micHasFrames());
}

} // namespace
