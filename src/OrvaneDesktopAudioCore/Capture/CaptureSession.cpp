/*
 * Builds the capture pipeline and takes it through start, changes of mode or microphone, and stop.
 * Each source gets its own pump when it starts, either in start() or later through
 * setSourceMode(), while two further tasks drain the mixer and check for first frames. stop()
 * follows the direction of the data: sources, pumps, mixer, encoder. stop() and switchMicrophone()
 * throw unless the session is started. The sample counters, the active mode and the buffered
 * diagnostics each have their own lock.
 */
#include "OrvaneDesktopAudioCore/Capture/CaptureSession.h"

#include "OrvaneDesktopAudioCore/Devices/SoundServerRouteMonitor.h"
#include "OrvanePlatform/SystemClock.h"

namespace orvane {

using Kind = CaptureDiagnosticEvent::Kind;

namespace {

SilenceWatchdog::Mode watchdogMode(CaptureSourceMode mode)
{
    switch (mode) {
    case CaptureSourceMode::microphone:
        return SilenceWatchdog::Mode::microphone;
    case CaptureSourceMode::systemAudio:
        return SilenceWatchdog::Mode::systemAudio;
    case CaptureSourceMode::both:
        return SilenceWatchdog::Mode::both;
    }
    return SilenceWatchdog::Mode::both;
}

// Only differences of this value matter: evaluateSilence() subtracts m_captureStart, which comes
// from the same function.
double steadySeconds()
{
    return std::chrono::duration<double>(SystemClock::uptime().now()).count();
}

} // namespace

QString CaptureSession::SessionError::description() const
{
    return m_kind == Kind::alreadyStarted ? QStringLiteral("CaptureSession already started")
                                          : QStringLiteral("CaptureSession not started");
}

CaptureSession::CaptureSession(int bitrate, CaptureSourceMode sourceMode, std::unique_ptr<AudioRouteMonitor> routeMonitor,
                               std::optional<std::uint32_t> microphoneDeviceID, bool echoCancellation, double sampleRate,
                               double silenceAfterSeconds, float silenceThreshold)
    : CaptureSession(bitrate, sourceMode, std::move(routeMonitor), microphoneDeviceID, echoCancellation, sampleRate,
                     silenceAfterSeconds, silenceThreshold, Dependencies{})
{
}

CaptureSession::CaptureSession(int bitrate, CaptureSourceMode sourceMode, std::unique_ptr<AudioRouteMonitor> routeMonitor,
                               std::optional<std::uint32_t> microphoneDeviceID, bool echoCancellation, double sampleRate,
                               double silenceAfterSeconds, float silenceThreshold, Dependencies dependencies)
    : m_sampleRate(sampleRate),
      m_sourceMode(sourceMode),
      m_dependencies(std::move(dependencies)),
      m_activeSourceMode(sourceMode),
      m_silenceWatchdog(watchdogMode(sourceMode), silenceAfterSeconds, silenceThreshold)
{
    // Whatever the caller left empty gets a system clock, so a single clock can be replaced alone.
    // This has to precede the construction below, which dereferences uptimeClock and calls
    // monotonicSeconds.
    if (!m_dependencies.firstFramesClock)
        m_dependencies.firstFramesClock = &SystemClock::continuous();
    if (!m_dependencies.uptimeClock)
        m_dependencies.uptimeClock = &SystemClock::uptime();
    if (!m_dependencies.routeRestartClock)
        m_dependencies.routeRestartClock = &SystemClock::uptime();
    if (!m_dependencies.monotonicSeconds)
        m_dependencies.monotonicSeconds = steadySeconds;

    m_systemTap = std::make_unique<SystemAudioTap>(48000);
    m_mic = std::make_unique<MicrophoneCapture>(microphoneDeviceID, sampleRate, echoCancellation);
    m_mixer = std::make_unique<AudioMixer>(sampleRate, mixerChunkFrames, sourceStallThresholdNs, *m_dependencies.uptimeClock);
    m_encoder = std::make_unique<FMP4AACEncoder>(sampleRate, 1, bitrate, std::chrono::seconds(1));
    // Zero point of the elapsed seconds given to the silence watchdog; it is taken at
    // construction, not in start().
    m_captureStart = m_dependencies.monotonicSeconds();
    m_routeMonitor = routeMonitor ? std::move(routeMonitor) : std::make_unique<SoundServerRouteMonitor>(this);
}

CaptureSession::~CaptureSession()
{
    // A session dropped without stop() still lets go of the server.
    if (m_routeMonitorStarted)
        m_routeMonitor->stop();
    m_pendingRouteRestart.reset();
    // Both sources are stopped here even if they never started or stop() has already run, so their
    // stop() has to tolerate both cases.
    m_systemTap->stop();
    m_mic->stop();
    // Ends the mixer's stream so that the detached mixer-to-encoder task
    // finishes instead of waiting forever.
    if (m_started) {
        // An error that escaped a destructor would end the process. After a regular stop()
        // m_started is false and this block is skipped.
        try {
            m_mixer->finish();
        } catch (const OrvaneError&) {
        }
    }
}

Channel<FMP4AACEncoder::Segment> CaptureSession::segments() const
{
    return m_encoder->segmentStream();
}

bool CaptureSession::echoCancellationActive() const
{
    return m_mic->aecActive();
}

CaptureSourceHealth CaptureSession::sourceHealth() const
{
    // A source that runs but is outside the active mode is left out: after a change from both to
    // system audio, a missing microphone no longer shows.
    const bool micCounts = m_microphoneCaptureStarted && includesMicrophone(activeSourceMode());
    const bool systemCounts = m_systemCaptureStarted && includesSystemAudio(activeSourceMode());
    CaptureSourceHealth health;
    health.soundServerLost = (micCounts && m_mic->soundServerLost()) || (systemCounts && m_systemTap->soundServerLost());
    // A lost sound server takes precedence, so the two flags are never set together.
    health.microphoneMissing = micCounts && !health.soundServerLost && m_mic->microphoneMissing();
    return health;
}

QString CaptureSession::formatDescription(const PCMFormat& format)
{
    // The fraction of the rate is cut off. Mono, planar float at 48000.0 reads "48000Hz 1ch
    // float32 planar".
    return QString::number(std::int64_t(format.sampleRate)) + QStringLiteral("Hz ") + QString::number(format.channelCount) +
           QStringLiteral("ch ") +
           (format.sampleType == PCMFormat::SampleType::float32 ? QStringLiteral("float32") : QStringLiteral("int16")) +
           QLatin1Char(' ') + (format.interleaved ? QStringLiteral("interleaved") : QStringLiteral("planar"));
}

void CaptureSession::emitDiagnostic(Kind kind, const QString& message)
{
    // Each event goes two ways: into the buffer that drainBufferedDiagnostics() empties, and to
    // the live channel. The source loggers call this from the sound server's threads, which is why
    // the buffer needs its lock.
    const CaptureDiagnosticEvent event{kind, message};
    {
        std::lock_guard guard(m_diagBufferLock);
        m_bufferedDiagnostics.push_back(event);
        // The oldest events give way: the 257th makes the size 257, and 257 - 256 = 1 event is
        // erased from the front.
        if (m_bufferedDiagnostics.size() > 256)
            m_bufferedDiagnostics.erase(m_bufferedDiagnostics.begin(),
                                        m_bufferedDiagnostics.begin() + std::ptrdiff_t(m_bufferedDiagnostics.size() - 256));
    }
    m_diagStream.send(event);
}

std::vector<CaptureDiagnosticEvent> CaptureSession::drainBufferedDiagnostics()
{
    std::lock_guard guard(m_diagBufferLock);
    // Taking the events and emptying the buffer under one lock means that an event added meanwhile
    // waits for the next drain instead of getting lost.
    return std::exchange(m_bufferedDiagnostics, {});
}

std::int64_t CaptureSession::micSamplesFed() const
{
    std::lock_guard guard(m_counterLock);
    return m_micSamplesFed;
}

std::int64_t CaptureSession::systemSamplesFed() const
{
    std::lock_guard guard(m_counterLock);
    return m_systemSamplesFed;
}

CaptureSourceMode CaptureSession::activeSourceMode() const
{
    std::lock_guard guard(m_modeLock);
    return m_activeSourceMode;
}

// ---- start

void CaptureSession::start()
{
    if (m_started)
        throw SessionError(SessionError::Kind::alreadyStarted);
    // Set before the steps that can throw, so that stop() is still accepted after a start that
    // failed halfway and the destructor still finishes the mixer.
    m_started = true;
    startRouteMonitor();
    m_encoder->start();
    emitDiagnostic(Kind::info, QStringLiteral("capture mode: ") + label(m_sourceMode));
    if (includesMicrophone(m_sourceMode))
        startMicrophoneCapture();
    if (includesSystemAudio(m_sourceMode))
        startSystemAudioCapture();
    emitDiagnostic(Kind::info, QStringLiteral("mixer format: ") + formatDescription(m_mixer->format()));
    m_tasks.push_back(mixerToEncoder(this, m_mixer->stream()));
    m_tasks.push_back(firstFramesTask(this, m_dependencies.firstFramesClock));
}

void CaptureSession::startMicrophoneCapture()
{
    // start() and setSourceMode() both come here; a source that runs already keeps its stream and
    // its single pump.
    if (m_microphoneCaptureStarted)
        return;
    // The logger runs on the sound server's thread; emitDiagnostic is
    // thread-safe and the session outlives its microphone.
    m_mic->setLogger([this](const QString& line) { emitDiagnostic(Kind::info, QStringLiteral("mic: ") + line); });
    // The logger is installed first, so that lines logged during the start reach the diagnostics
    // too.
    m_mic->start();
    // Reached only if start() did not throw, so a later setSourceMode() can try a failed
    // microphone again.
    m_microphoneCaptureStarted = true;
    m_micPump = microphonePump(this, m_mic->stream());
}

void CaptureSession::startSystemAudioCapture()
{
    if (m_systemCaptureStarted)
        return;
    m_systemTap->setLogger([this](const QString& line) { emitDiagnostic(Kind::info, QStringLiteral("system: ") + line); });
    m_systemTap->start();
    // A tap failure is reported through startError() after this flag is set, so setSourceMode()
    // does not try again. The method goes on and starts the pump in either case.
    m_systemCaptureStarted = true;
    if (const auto failure = m_systemTap->startError()) {
        // Reported so that the coordinator can show it; otherwise the missing
        // system audio would pass for an idle output.
        m_systemStartFailed = true;
        emitDiagnostic(Kind::error, QStringLiteral("system audio capture failed to start: ") + failure->description() +
                                        QStringLiteral(" — recording without system audio"));
    }
    emitDiagnostic(Kind::info, QStringLiteral("tap format: ") + formatDescription(m_systemTap->streamFormat()));
    // A mismatch does not end the capture: handleSystemFrame() compares every buffer again and
    // drops those that differ.
    if (!(m_systemTap->streamFormat() == m_mixer->format()))
        emitDiagnostic(Kind::error, QStringLiteral("record stream (from: tap, to: mixer) init failed"));
    m_systemPump = systemPump(this, m_systemTap->stream());
}

// ---- mode and microphone

void CaptureSession::setSourceMode(CaptureSourceMode mode)
{
    if (!m_started) {
        std::lock_guard guard(m_modeLock);
        m_activeSourceMode = mode;
        return;
    }
    // The sources start before the mode changes, so if one throws, the active mode stays as it
    // was. A source that the new mode leaves out is not stopped; its handler merely stops feeding
    // the mixer.
    if (includesMicrophone(mode))
        startMicrophoneCapture();
    if (includesSystemAudio(mode))
        startSystemAudioCapture();
    CaptureSourceMode old;
    {
        std::lock_guard guard(m_modeLock);
        old = std::exchange(m_activeSourceMode, mode);
    }
    if (old != mode)
        emitDiagnostic(Kind::info, QStringLiteral("capture mode changed: ") + label(old) + QStringLiteral(" → ") + label(mode));
}

void CaptureSession::switchMicrophone(std::optional<std::uint32_t> deviceID)
{
    if (!m_started)
        throw SessionError(SessionError::Kind::notStarted);
    if (!includesMicrophone(activeSourceMode())) {
        emitDiagnostic(Kind::info, QStringLiteral("mic switch ignored — active mode has no microphone source"));
        return;
    }
    // An explicit choice cancels a waiting route restart, which would otherwise move the
    // microphone to the default device up to 0.75 s later.
    m_pendingRouteRestart.reset();
    const QString target = deviceID ? QString::number(*deviceID) : QStringLiteral("default");
    emitDiagnostic(Kind::info, QStringLiteral("explicit mic device switch → ") + target);
    // An error goes to the caller, so the completion event below stands for a restart that
    // succeeded.
    m_mic->restart(deviceID);
    emitDiagnostic(Kind::info, QStringLiteral("mic device switch complete → ") + target);
}

// ---- stop

QCoro::Task<void> CaptureSession::stop()
{
    if (!m_started)
        throw SessionError(SessionError::Kind::notStarted);
    // Cleared before the first wait, so that a second stop() in the meantime throws notStarted and
    // checkFirstFrames() keeps quiet.
    m_started = false;
    QPointer<CaptureSession> self(this);
    // Comes before the sources stop, so that no route change restarts the microphone during the
    // shutdown.
    stopRouteMonitor();

    if (m_systemCaptureStarted)
        m_systemTap->stop();
    if (m_microphoneCaptureStarted)
        m_mic->stop();
    // The sources' streams have ended; the pumps feed the mixer whatever was
    // still queued before it is flushed, so that the recording holds every
    // frame captured up to the stop.
    if (m_micPump)
        co_await std::move(*m_micPump);
    if (m_systemPump)
        co_await std::move(*m_systemPump);
    if (!self)
        co_return;
    m_micPump.reset();
    m_systemPump.reset();

    // Read after the pumps have ended, so the totals include the frames that were still queued at
    // the stop.
    std::int64_t micFed = 0;
    std::int64_t systemFed = 0;
    std::int64_t dropped = 0;
    {
        std::lock_guard guard(m_counterLock);
        micFed = m_micSamplesFed;
        systemFed = m_systemSamplesFed;
        dropped = m_systemDropped;
    }
    emitDiagnostic(Kind::info, QStringLiteral("capture totals: mic=") + QString::number(micFed) +
                                   QStringLiteral(" samples, system=") + QString::number(systemFed) +
                                   QStringLiteral(" samples, systemDropped=") + QString::number(dropped));

    // Ends the mixer's stream, which is what lets mixerToEncoder() return; waiting for the tasks
    // before this would never end.
    m_mixer->finish();

    // The tasks move to a local, so that the loop does not depend on the session's member while
    // suspended. The first-frames task is among them: a stop right after the start lasts until its
    // sleep is over.
    auto tasks = std::exchange(m_tasks, {});
    for (auto& task : tasks)
        co_await std::move(task);
    if (!self)
        co_return;

    // The channels end only after the tasks, because the first-frames check may still emit until
    // then.
    m_levelStream.finish();
    m_diagStream.finish();
    // The encoder finishes last, once every mixed buffer has been offered to it. No member is
    // touched after this wait.
    co_await m_encoder->finish();
}

} // namespace orvane
