#pragma once

#include "OrvaneAudioCore/CaptureDiagnosticEvent.h"
#include "OrvaneAudioCore/CaptureLevelReading.h"
#include "OrvaneAudioCore/FMP4AACEncoder.h"
#include "OrvaneClient/Realtime/OrvaneSocket.h"
#include "OrvanePlatform/CancellationToken.h"
#include "OrvanePlatform/Clock.h"

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QPointer>
#include <QString>

#include <cstdint>
#include <memory>

namespace orvane {

class RecordingCapturing;
class RecordingCoordinator;
class RecordingTask;
class SegmentPump;

// The live recording's loops: the capture's segments into the segment pump,
// its levels and diagnostics, the socket's events, and the capture-health
// watchdog's cycle. Started with the recording; at its end cancelled, or the
// pump awaited so the capture's last segments still leave. Part of the
// recording coordinator, which owns it and lets it reach the recording's
// state. Main thread only.
class RecordingLoops {
public:
    explicit RecordingLoops(RecordingCoordinator& recording) : m_recording(recording) {}
    ~RecordingLoops() { cancelAll(); }
    RecordingLoops(const RecordingLoops&) = delete;
    RecordingLoops& operator=(const RecordingLoops&) = delete;

    void startSocketEvents(const std::shared_ptr<OrvaneSocket>& socket);
    // The pump's first chunk goes into firstSegment.
    void startCaptureLoops(const QString& inputID, const std::shared_ptr<OrvaneSocket>& socket,
                           const std::shared_ptr<RecordingCapturing>& capture, std::int64_t firstSegment = 0);
    void startSegmentPump(const QString& recordingID, std::shared_ptr<OrvaneSocket> socket,
                          std::shared_ptr<RecordingCapturing> capture, std::int64_t firstSegment = 0);
    // Stops the capture and lets the pump take its last segments, then ends
    // the capture's loops; the socket's loop goes on.
    QCoro::Task<void> stopCapture();
    void cancelSocketEvents();
    void cancelCaptureHealth();
    // Ends every loop and forgets it.
    void cancelAll();
    // Asks every loop to end, and forgets the capture-health loop at once.
    void cancelForTeardown();
    // Forgets the loops (and the pump) a teardown asked to end.
    void releaseAfterTeardown();

private:
    void startCaptureHealthMonitor();
    void handleSegment(const FMP4AACEncoder::Segment& segment, SegmentPump& pump);
    void handleLevels(const CaptureLevelReading& reading);
    void handleDiagnostic(const CaptureDiagnosticEvent& event);
    // One watchdog cycle at the wall clock's now.
    void checkCaptureHealth();
    void retryHeldChunks();

    static QCoro::Task<void> socketEventsLoop(QPointer<RecordingCoordinator> self, std::shared_ptr<OrvaneSocket> socket,
                                              CancellationToken token);
    static QCoro::Task<void> segmentPumpLoop(QPointer<RecordingCoordinator> self, std::shared_ptr<RecordingCapturing> capture,
                                             std::shared_ptr<SegmentPump> pump, CancellationToken token);
    static QCoro::Task<void> levelsLoop(QPointer<RecordingCoordinator> self, std::shared_ptr<RecordingCapturing> capture,
                                        CancellationToken token);
    static QCoro::Task<void> diagnosticsLoop(QPointer<RecordingCoordinator> self, std::shared_ptr<RecordingCapturing> capture,
                                             CancellationToken token);
    static QCoro::Task<void> captureHealthLoop(QPointer<RecordingCoordinator> self, Clock* clock, CancellationToken token);

    RecordingCoordinator& m_recording;
    std::shared_ptr<RecordingTask> m_segmentPumpTask;
    std::shared_ptr<RecordingTask> m_socketEventsTask;
    std::shared_ptr<RecordingTask> m_levelsTask;
    std::shared_ptr<RecordingTask> m_diagnosticsTask;
    std::shared_ptr<RecordingTask> m_captureHealthTask;
};

} // namespace orvane
