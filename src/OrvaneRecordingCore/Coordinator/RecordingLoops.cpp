/*
 * Runs one coroutine per stream of the live recording, each started as a RecordingTask whose
 * handle is kept in a member. Segments go through the pump to the chunk emitter and then into the
 * coordinator's counters and heartbeat, while socket events, levels and diagnostics go to their
 * handlers. A timed loop reads the heartbeat back to look for stalls. The loops are static and
 * hold the coordinator through a QPointer, which they test after each wait, because the
 * coordinator and this object can be gone by the time a wait ends.
 */
#include "OrvaneRecordingCore/Coordinator/RecordingLoops.h"

#include "OrvaneClient/Realtime/DurableChunkSender.h"
#include "OrvaneClient/Realtime/SegmentPump.h"
#include "OrvanePlatform/OrvaneError.h"
#include "OrvanePlatform/Sleep.h"
#include "OrvaneRecordingCore/Capture/RecordingCapturing.h"
#include "OrvaneRecordingCore/Coordinator/RecordingCoordinator.h"
#include "OrvaneRecordingCore/Coordinator/RecordingJoinGate.h"
#include "OrvaneRecordingCore/Coordinator/RecordingProgressLog.h"
#include "OrvaneRecordingCore/Coordinator/RecordingTask.h"
#include "OrvaneRecordingCore/Running/CaptureWatchdog.h"
#include "OrvaneRecordingCore/Running/RecordingSocketEvents.h"

#include <chrono>

namespace orvane {

namespace {

// checkInterval is a number of seconds that may have a fraction, hence the step through
// duration<double> before the cast to the clock's own tick.
constexpr auto healthInterval =
    std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(CaptureWatchdog::checkInterval));

// Takes the member by reference so that it ends up null; a null task is accepted. Cancelling only
// asks: nothing here waits for the coroutine to finish.
void cancelTask(std::shared_ptr<RecordingTask>& task)
{
    if (task)
        task->cancel();
    task.reset();
}

} // namespace

// Also run by the destructor. The coordinator's m_segmentPump is left in place, unlike in
// stopCapture and releaseAfterTeardown.
void RecordingLoops::cancelAll()
{
    for (auto* task : {&m_segmentPumpTask, &m_socketEventsTask, &m_levelsTask, &m_diagnosticsTask, &m_captureHealthTask})
        cancelTask(*task);
}

void RecordingLoops::startSocketEvents(const std::shared_ptr<OrvaneSocket>& socket)
{
    const QPointer<RecordingCoordinator> self(&m_recording);
    m_socketEventsTask =
        RecordingTask::start([self, socket](CancellationToken t) { return socketEventsLoop(self, socket, std::move(t)); });
}

void RecordingLoops::startCaptureLoops(const QString& inputID, const std::shared_ptr<OrvaneSocket>& socket,
                                       const std::shared_ptr<RecordingCapturing>& capture, std::int64_t firstSegment)
{
    startSegmentPump(inputID, socket, capture, firstSegment);
    const QPointer<RecordingCoordinator> self(&m_recording);
    m_levelsTask = RecordingTask::start([self, capture](CancellationToken t) { return levelsLoop(self, capture, std::move(t)); });
    m_diagnosticsTask =
        RecordingTask::start([self, capture](CancellationToken t) { return diagnosticsLoop(self, capture, std::move(t)); });
    startCaptureHealthMonitor();
}

void RecordingLoops::startSegmentPump(const QString& recordingID, std::shared_ptr<OrvaneSocket> socket,
                                      std::shared_ptr<RecordingCapturing> capture, std::int64_t firstSegment)
{
    RecordingCoordinator& r = m_recording;
    std::shared_ptr<AudioChunkEmitting> emitter;
    // The durable sender comes first because it can keep chunks that cannot be sent now. The
    // coordinator's own gate is used only when this pump is for the coordinator's current socket.
    if (r.m_chunkSender)
        emitter = r.m_chunkSender;
    else if (r.m_joinGate && r.m_socket == socket)
        emitter = r.m_joinGate;
    else
        emitter = std::make_shared<RecordingJoinGate>(recordingID, socket);
    auto pump = std::make_shared<SegmentPump>(recordingID, emitter);
    // Done before the pump is shared and its loop starts, so no chunk can leave under an earlier
    // segment.
    pump->advanceSegment(firstSegment);
    r.m_segmentPump = pump;
    const QPointer<RecordingCoordinator> self(&r);
    // The lambda holds the pump and the capture by shared pointer, so both outlast a reset of the
    // coordinator's members for as long as the loop runs.
    m_segmentPumpTask = RecordingTask::start(
        [self, capture, pump](CancellationToken t) { return segmentPumpLoop(self, capture, pump, std::move(t)); });
}

void RecordingLoops::startCaptureHealthMonitor()
{
    // The old loop is cancelled first; otherwise two loops would run the checks side by side.
    if (m_captureHealthTask)
        m_captureHealthTask->cancel();
    m_recording.m_captureHealth->restartWatch();
    const QPointer<RecordingCoordinator> self(&m_recording);
    // The loop sleeps on this raw pointer without going through the coordinator, so the clock must
    // outlive the loop.
    Clock* clock = m_recording.m_platform.monotonicClock;
    m_captureHealthTask =
        RecordingTask::start([self, clock](CancellationToken t) { return captureHealthLoop(self, clock, std::move(t)); });
}

// Works in a fixed order: stop the capture, wait for the pump to take what is left, then end the
// remaining capture loops and clear health and meters. Either wait can outlive the coordinator, so
// self is tested before r or a member is touched again.
QCoro::Task<void> RecordingLoops::stopCapture()
{
    RecordingCoordinator& r = m_recording;
    const QPointer<RecordingCoordinator> self(&r);
    // The pump keeps running while the capture stops: the capture's stop
    // flushes the mixer and finishes the encoder, and those last segments are
    // the end of the recording. The pump's loop ends with the stream.
    const std::shared_ptr<RecordingTask> pumpTask = m_segmentPumpTask;
    // A local copy, like pumpTask: other code runs during the waits and may reset or replace the
    // members.
    const std::shared_ptr<RecordingCapturing> capture = r.m_capture;
    // Stays true when there is no capture, so the stop is still logged; the pump is then cancelled
    // by the separate test for a null capture.
    bool stopped = true;
    if (capture) {
        try {
            co_await capture->stop();
        } catch (const std::exception& error) {
            stopped = false;
            if (self)
                self->log(QStringLiteral("capture stop failed: ") + describeError(error));
        }
    }
    if (!self)
        co_return;
    if (stopped)
        r.log(QStringLiteral("capture stopped"));
    if (pumpTask) {
        // A capture that failed to stop may never finish its stream.
        if (!stopped || !capture)
            pumpTask->cancel();
        // After a clean stop the task was not cancelled, so this waits until the last segments
        // have been handled. Dropping the pump earlier would cut off the end of the recording.
        co_await pumpTask->finished();
        if (!self)
            co_return;
    }
    // A new pump may have been started during the wait. Its task differs from the one saved above,
    // and then both it and its pump must stay.
    if (m_segmentPumpTask == pumpTask) {
        m_segmentPumpTask.reset();
        r.m_segmentPump.reset();
    }
    cancelTask(m_levelsTask);
    cancelTask(m_diagnosticsTask);
    // Cancelled before the health state is cleared, so that no later cycle fills it again:
    // captureHealthLoop tests its token after every sleep.
    cancelTask(m_captureHealthTask);
    r.m_captureHealth->clear();
    r.m_meters->clear();
    r.m_meters->resetActivity();
}

void RecordingLoops::cancelSocketEvents()
{
    cancelTask(m_socketEventsTask);
}

void RecordingLoops::cancelCaptureHealth()
{
    cancelTask(m_captureHealthTask);
}

// Only asks the first four loops to end and keeps their handles, which releaseAfterTeardown drops
// later.
void RecordingLoops::cancelForTeardown()
{
    for (auto* task : {&m_segmentPumpTask, &m_socketEventsTask, &m_levelsTask, &m_diagnosticsTask})
        if (*task)
            (*task)->cancel();
    cancelTask(m_captureHealthTask);
}

// Drops handles without cancelling anything, so cancelForTeardown has to come first.
void RecordingLoops::releaseAfterTeardown()
{
    m_segmentPumpTask.reset();
    m_recording.m_segmentPump.reset();
    m_socketEventsTask.reset();
    m_levelsTask.reset();
    m_diagnosticsTask.reset();
}

// ---- the loops -------------------------------------------------------------

QCoro::Task<void> RecordingLoops::segmentPumpLoop(QPointer<RecordingCoordinator> self,
                                                  std::shared_ptr<RecordingCapturing> capture, std::shared_ptr<SegmentPump> pump,
                                                  CancellationToken token)
{
    const auto stream = capture->segments();
    for (;;) {
        const auto segment = co_await stream.next(token);
        // An empty result ends the loop. The coordinator is tested as well because it may have
        // been destroyed during the wait.
        if (!segment || !self)
            co_return;
        self->m_loops->handleSegment(*segment, *pump);
    }
}

void RecordingLoops::handleSegment(const FMP4AACEncoder::Segment& segment, SegmentPump& pump)
{
    RecordingCoordinator& r = m_recording;
    const std::int64_t byteCount = segment.data.size();
    // An initialization segment is passed on and logged, but it moves neither the chunk counters
    // nor the heartbeat.
    if (segment.kind == FMP4AACEncoder::Segment::Kind::initialization) {
        pump.handle(SegmentPump::Input::initialization(segment.data));
        r.log(RecordingProgressLog::initSegmentLine(byteCount));
        return;
    }
    const std::optional<std::int64_t> chunkNumber = pump.handle(SegmentPump::Input::media(segment.data));
    // A paused pump emitted nothing: no progress, and the heartbeat keeps
    // counting from the last chunk that really left.
    if (!chunkNumber)
        return;
    // The totals are copied from the pump, not added up here, so the coordinator shows exactly
    // what this pump reports.
    r.assign(r.m_chunkCount, qint64(pump.chunkCount()), &RecordingCoordinator::chunkCountChanged);
    r.assign(r.m_totalBytesSent, qint64(pump.totalBytesSent()), &RecordingCoordinator::totalBytesSentChanged);
    r.m_captureHealth->recordFrame(r.now());
    // chunkLine may return nothing, in which case the chunk is counted but not logged.
    if (const auto line = RecordingProgressLog::chunkLine(*chunkNumber, byteCount, pump.chunkCount(), pump.totalBytesSent(),
                                                          pump.currentSegment()))
        r.log(*line);
}

QCoro::Task<void> RecordingLoops::socketEventsLoop(QPointer<RecordingCoordinator> self, std::shared_ptr<OrvaneSocket> socket,
                                                   CancellationToken token)
{
    const auto events = socket->events();
    for (;;) {
        const auto event = co_await events.next(token);
        if (!event || !self)
            co_return;
        // The loop's own socket goes along with the event, so the handler knows which socket it
        // came from even if the coordinator has since taken another.
        self->m_socketEvents->handle(*event, socket);
    }
}

QCoro::Task<void> RecordingLoops::levelsLoop(QPointer<RecordingCoordinator> self, std::shared_ptr<RecordingCapturing> capture,
                                             CancellationToken token)
{
    const auto stream = capture->levels();
    for (;;) {
        const auto reading = co_await stream.next(token);
        if (!reading || !self)
            co_return;
        self->m_loops->handleLevels(*reading);
    }
}

void RecordingLoops::handleLevels(const CaptureLevelReading& reading)
{
    // The microphone state is the one last stored in the capture health, which checkCaptureHealth
    // refreshes each cycle; the capture is not asked again for every reading.
    m_recording.m_meters->show(reading, m_recording.m_captureHealth->sourceHealth().microphoneMissing);
}

QCoro::Task<void> RecordingLoops::diagnosticsLoop(QPointer<RecordingCoordinator> self,
                                                  std::shared_ptr<RecordingCapturing> capture, CancellationToken token)
{
    const auto stream = capture->diagnostics();
    for (;;) {
        const auto event = co_await stream.next(token);
        if (!event || !self)
            co_return;
        self->m_loops->handleDiagnostic(*event);
    }
}

void RecordingLoops::handleDiagnostic(const CaptureDiagnosticEvent& event)
{
    // Every event feeds both the meters and the log.
    m_recording.m_meters->noteFirstFrame(RecordingProgressLog::firstFrame(event.message));
    m_recording.log(RecordingProgressLog::diagnosticLine(event));
}

QCoro::Task<void> RecordingLoops::captureHealthLoop(QPointer<RecordingCoordinator> self, Clock* clock, CancellationToken token)
{
    // The sleep comes first, so the first check runs one interval after the start, not at once.
    for (;;) {
        try {
            co_await sleep(*clock, healthInterval, token);
        } catch (const std::exception&) {
            // An interrupted sleep is no reason to skip the check below.
        }
        // This is where a cancelled loop ends. The catch above swallows whatever the sleep throws,
        // so without the token test the loop would carry on after cancellation.
        if (!self || token.isCancelled())
            co_return;
        self->m_loops->checkCaptureHealth();
    }
}

void RecordingLoops::checkCaptureHealth()
{
    RecordingCoordinator& r = m_recording;
    // Read once, so that the elapsed time and the stall check judge the same moment.
    const QDateTime at = r.now();
    RecordingCaptureHealth& health = *r.m_captureHealth;
    const bool recording = r.m_activeInputID.has_value();
    // Without a capture or an active recording a default value is stored, so an earlier finding
    // does not linger.
    health.setSourceHealth(r.m_capture && recording ? r.m_capture->sourceHealth() : CaptureSourceHealth{});
    health.tickElapsed(at, recording, r.m_pause->isPaused(), r.m_captureMode);
    health.checkStall(at, recording, r.m_pause->isPaused(), r.m_captureMode, r.m_chunkCount);
    // Runs on the watchdog's cycle, so held chunks are retried once per healthInterval.
    retryHeldChunks();
}

// While paused no chunk arrives to try the store again, so freed space would
// go unnoticed and what is held in memory would stay at risk; nor would the
// deletes of acked chunks the full disk refused be tried again.
void RecordingLoops::retryHeldChunks()
{
    RecordingCoordinator& r = m_recording;
    if (!r.m_pause->isPaused() || !r.m_chunkSender)
        return;
    // Two separate tests: deletes can be owed when no chunk is held. Storing goes first.
    if (r.m_chunkSender->heldChunkCount() > 0)
        r.m_chunkSender->storeHeld();
    if (r.m_chunkSender->owesDeletes())
        r.m_chunkSender->settleOwedDeletes();
}

} // namespace orvane
