/*
 * Moves frames from the sources' channels into the mixer and from the mixer to the encoder. Each
 * source has a pump that awaits frames and a handler that notes the first one, publishes levels,
 * checks for silence and then feeds the mixer if the active mode includes the source. The handlers
 * share the last level of both sources, so a frame of one is judged together with the latest of
 * the other. The loops return when their channel ends, which stop() relies on. A single check
 * after two seconds reports sources that have stayed without frames.
 */
#include "OrvaneDesktopAudioCore/Capture/CaptureSession.h"

#include "OrvanePlatform/CancelledError.h"
#include "OrvanePlatform/Sleep.h"

#include <cmath>

namespace orvane {

using namespace std::chrono_literals;
using Kind = CaptureDiagnosticEvent::Kind;

namespace {

float rootMeanSquare(const PCMBuffer& buffer)
{
    // Only channel 0 is measured. A buffer without float data or without frames counts as silence,
    // which also avoids a division by zero.
    const float* samples = buffer.floatChannelData(0);
    const std::uint32_t frames = buffer.frameLength();
    if (!samples || frames == 0)
        return 0;
    // Summed in double to limit rounding over many samples. For 0.5 and -0.5 the sum is 0.5, the
    // mean 0.25 and the result 0.5.
    double sum = 0;
    for (std::uint32_t i = 0; i < frames; ++i)
        sum += double(samples[i]) * samples[i];
    return float(std::sqrt(sum / frames));
}

} // namespace

QCoro::Task<void> CaptureSession::microphonePump(QPointer<CaptureSession> self, Channel<MicrophoneCapture::PCMFrame> frames)
{
    for (;;) {
        auto frame = co_await frames.next();
        if (!frame)
            co_return;
        // The coroutine can outlive the session; it then discards what is left until the channel
        // ends.
        if (self)
            self->handleMicrophoneFrame(*frame);
    }
}

QCoro::Task<void> CaptureSession::systemPump(QPointer<CaptureSession> self, Channel<SystemAudioTap::PCMFrame> frames)
{
    for (;;) {
        auto frame = co_await frames.next();
        if (!frame)
            co_return;
        if (self)
            self->handleSystemFrame(*frame);
    }
}

QCoro::Task<void> CaptureSession::mixerToEncoder(QPointer<CaptureSession> self, Channel<PCMBuffer> mixed)
{
    for (;;) {
        auto buffer = co_await mixed.next();
        if (!buffer)
            co_return;
        // Without a session the buffers are still drained, so that the loop reaches the end of the
        // stream and returns.
        if (!self)
            continue;
        try {
            // Waiting for each append before taking the next buffer keeps the audio in order.
            co_await self->m_encoder->append(std::move(*buffer));
        } catch (const OrvaneError&) {
            // One lost buffer does not end the recording.
        }
    }
}

void CaptureSession::handleMicrophoneFrame(const MicrophoneCapture::PCMFrame& frame)
{
    // The flag is set under the lock, but the event goes out after it is released;
    // checkFirstFrames() reads the same flag.
    bool first = false;
    {
        std::lock_guard guard(m_counterLock);
        first = !m_micSawFrames;
        m_micSawFrames = true;
    }
    if (first)
        emitDiagnostic(Kind::info, QStringLiteral("mic first frame: ") + formatDescription(frame.buffer.format()) +
                                       QStringLiteral(", ") + QString::number(frame.buffer.frameLength()) +
                                       QStringLiteral(" frames"));
    const float rms = rootMeanSquare(frame.buffer);
    float systemRMS = 0;
    {
        // The system level is that of its last accepted frame, or 0 before the first one, however
        // long ago that was.
        std::lock_guard guard(m_levelLock);
        m_lastMicRMS = rms;
        systemRMS = m_lastSystemRMS;
    }
    m_levelStream.send(CaptureLevelReading{rms, systemRMS});
    evaluateSilence(rms, systemRMS);
    // Checked after the levels and the silence watchdog, so a source outside the active mode is
    // still metered but does not enter the recording.
    if (!includesMicrophone(activeSourceMode()))
        return;
    try {
        m_mixer->feed(frame.buffer, AudioMixer::Source::microphone);
    } catch (const OrvaneError& error) {
        // A failed feed loses this one frame, which is then missing from the fed count as well.
        emitDiagnostic(Kind::error, QStringLiteral("mic mixer.feed: ") + error.description());
        return;
    }
    std::lock_guard guard(m_counterLock);
    m_micSamplesFed += frame.buffer.frameLength();
}

void CaptureSession::handleSystemFrame(const SystemAudioTap::PCMFrame& frame)
{
    bool first = false;
    {
        std::lock_guard guard(m_counterLock);
        first = !m_systemSawFrames;
        m_systemSawFrames = true;
    }
    if (first)
        emitDiagnostic(Kind::info,
                       QStringLiteral("system tap first frame: ") + formatDescription(frame.buffer.format()) +
                           QStringLiteral(", ") + QString::number(frame.buffer.frameLength()) +
                           QStringLiteral(" frames (monitor source is idle until something plays through system output)"));
    // A buffer in another format is dropped before the level step, so it changes neither the meter
    // nor the silence check.
    if (!(frame.buffer.format() == m_mixer->format())) {
        bool firstDrop = false;
        {
            std::lock_guard guard(m_counterLock);
            // Only the step from 0 to 1 is reported, as a warning for each buffer would flood the
            // diagnostics; stop() logs the full count as systemDropped.
            firstDrop = ++m_systemDropped == 1;
        }
        if (firstDrop)
            emitDiagnostic(
                Kind::warning,
                QStringLiteral(
                    "system audio: downmix/resample returned nil (first drop — ffmpeg / converter rejected the tap buffer)"));
        return;
    }
    const float rms = rootMeanSquare(frame.buffer);
    float micRMS = 0;
    {
        std::lock_guard guard(m_levelLock);
        m_lastSystemRMS = rms;
        micRMS = m_lastMicRMS;
    }
    m_levelStream.send(CaptureLevelReading{micRMS, rms});
    evaluateSilence(micRMS, rms);
    if (!includesSystemAudio(activeSourceMode()))
        return;
    try {
        m_mixer->feed(frame.buffer, AudioMixer::Source::system);
    } catch (const OrvaneError& error) {
        emitDiagnostic(Kind::error, QStringLiteral("system mixer.feed: ") + error.description());
        return;
    }
    std::lock_guard guard(m_counterLock);
    m_systemSamplesFed += frame.buffer.frameLength();
}

void CaptureSession::evaluateSilence(float micRMS, float systemRMS)
{
    // Both pumps run on the session's thread, which serialises the watchdog.
    const double elapsed = m_dependencies.monotonicSeconds() - m_captureStart;
    const auto transition = m_silenceWatchdog.update(elapsed, micRMS, systemRMS);
    if (!transition)
        return;
    // Any state other than active is reported as silence, with the configured limit cut to whole
    // seconds in the text.
    if (*transition == SilenceWatchdog::State::active) {
        emitDiagnostic(Kind::info, QStringLiteral("capture audio resumed after silence"));
    } else {
        emitDiagnostic(Kind::warning,
                       QStringLiteral("capture silent for ") +
                           QString::number(std::int64_t(m_silenceWatchdog.silenceAfterSeconds())) +
                           QStringLiteral("s — audio route may have changed (e.g., iPhone Continuity call, Bluetooth switch, "
                                          "system output re-routed). Recording continues but check that mic/system audio is "
                                          "still being captured."));
    }
}

QCoro::Task<void> CaptureSession::firstFramesTask(QPointer<CaptureSession> self, Clock* clock)
{
    try {
        // A cancelled sleep goes on to the check as well, where m_started decides whether there is
        // anything to report.
        co_await sleep(*clock, 2s);
    } catch (const CancelledError&) {
    }
    if (self)
        self->checkFirstFrames();
}

void CaptureSession::checkFirstFrames()
{
    if (!m_started)
        return;
    bool mic = false;
    bool system = false;
    {
        std::lock_guard guard(m_counterLock);
        mic = m_micSawFrames;
        system = m_systemSawFrames;
    }
    // The mode at the time of the check counts, not the one the recording began with.
    switch (activeSourceMode()) {
    case CaptureSourceMode::microphone:
        if (!mic)
            emitDiagnostic(Kind::warning, QStringLiteral("no microphone frames seen yet"));
        break;
    case CaptureSourceMode::systemAudio:
        if (!system)
            emitDiagnostic(Kind::warning, QStringLiteral("no system-audio frames seen yet"));
        break;
    case CaptureSourceMode::both:
        // With both sources wanted, three of the four outcomes report something. A quiet system
        // output is only an info, since nothing may be playing, while a missing microphone is a
        // warning. When both have delivered, nothing is emitted.
        if (!mic && system)
            emitDiagnostic(Kind::warning,
                           QStringLiteral("microphone idle — streaming system-only until microphone audio appears"));
        else if (!mic && !system)
            emitDiagnostic(Kind::warning, QStringLiteral("no audio frames seen yet from microphone or system audio"));
        else if (mic && !system && !m_systemStartFailed)
            // A tap that failed to start was reported as an error already;
            // calling it idle would hide that.
            emitDiagnostic(Kind::info,
                           QStringLiteral("system audio idle — streaming microphone-only until system audio appears"));
        break;
    }
}

} // namespace orvane
