/*
 * Reacts to audio route changes during a recording. The monitor's callback leads to
 * handleRouteChange(), which schedules a microphone restart for a new default input and only warns
 * about output and engine changes. One pending alarm holds the debounce: a further input change
 * replaces it, and stopRouteMonitor() or switchMicrophone() drops it.
 */
#include "OrvaneDesktopAudioCore/Capture/CaptureSession.h"

#include "OrvaneDesktopAudioCore/Devices/AudioInputDevices.h"

namespace orvane {

using Kind = CaptureDiagnosticEvent::Kind;

void CaptureSession::startRouteMonitor()
{
    if (m_routeMonitorStarted)
        return;
    QPointer<CaptureSession> self(this);
    try {
        m_routeMonitor->start([self](AudioRouteChange change) {
            if (self)
                self->handleRouteChange(change);
        });
        // Set only after a start that did not throw, so that a monitor that failed to start is not
        // stopped later. The recording goes on without it.
        m_routeMonitorStarted = true;
    } catch (const OrvaneError& error) {
        emitDiagnostic(Kind::warning, QStringLiteral("audio route monitor failed to start: ") + error.description() +
                                          QStringLiteral(" — device-change warnings will not fire"));
    }
}

void CaptureSession::handleRouteChange(AudioRouteChange change)
{
    switch (change) {
    case AudioRouteChange::defaultInputDevice:
        scheduleMicrophoneRestart();
        break;
    case AudioRouteChange::defaultSystemOutputDevice:
        emitDiagnostic(Kind::warning,
                       QStringLiteral("default system output device changed during recording — monitor source tap may lose "
                                      "system audio. Stop and restart recording if affected (e.g., Bluetooth headset reconnected, "
                                      "output routed to external device)."));
        break;
    case AudioRouteChange::audioEngineConfiguration:
        emitDiagnostic(
            Kind::warning,
            QStringLiteral("audio engine configuration changed during recording — the mic tap may be using a stale "
                           "format. Stop and restart recording to re-install the tap against the new hardware route."));
        break;
    }
}

void CaptureSession::scheduleMicrophoneRestart()
{
    emitDiagnostic(Kind::info, QStringLiteral("audio route changed — debouncing for ") + QString::number(routeRestartDebounce) +
                                   QStringLiteral("s before restarting mic"));
    // Dropping the earlier alarm restarts the wait: input changes at 0.0 s and 0.5 s give a single
    // restart at 1.25 s.
    m_pendingRouteRestart.reset();
    QPointer<CaptureSession> self(this);
    Clock& clock = *m_dependencies.routeRestartClock;
    m_pendingRouteRestart = clock.arm(
        clock.now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(routeRestartDebounce)), [self] {
            if (self)
                self->restartMicrophoneOnDefaultDevice();
        });
}

void CaptureSession::restartMicrophoneOnDefaultDevice()
{
    // Runs inside the alarm's ring; the alarm tolerates being dropped there.
    m_pendingRouteRestart.reset();
    // Checked when the alarm rings, not when it is set, because the mode may have changed during
    // the wait.
    if (!includesMicrophone(activeSourceMode()))
        return;
    std::uint32_t device = 0;
    try {
        device = AudioInputDevices::defaultInputDeviceID();
    } catch (const OrvaneError&) {
        // A failed lookup is treated like having no default microphone.
        device = 0;
    }
    // No default microphone (it went, and the server fell back to a
    // monitor): the microphone capture keeps to its own choice and takes
    // an input again as soon as one comes.
    if (device == 0) {
        emitDiagnostic(Kind::info, QStringLiteral("default input is no microphone — mic capture keeps its own source"));
        return;
    }
    emitDiagnostic(Kind::info, QStringLiteral("restarting mic capture on default device ") + QString::number(device));
    try {
        m_mic->restart(device == 0 ? std::nullopt : std::optional(device));
    } catch (const OrvaneError& error) {
        // No caller waits behind an alarm, so the error becomes an event here, whereas
        // switchMicrophone() lets it through.
        emitDiagnostic(Kind::error, QStringLiteral("mic capture restart failed: ") + error.description() +
                                        QStringLiteral(" — recording may be silent until you stop and start again"));
        return;
    }
    emitDiagnostic(Kind::info, QStringLiteral("mic capture restarted successfully on device ") + QString::number(device));
}

void CaptureSession::stopRouteMonitor()
{
    if (m_routeMonitorStarted) {
        m_routeMonitor->stop();
        m_routeMonitorStarted = false;
    }
    // Done even if the monitor never started. Once the alarm is gone, no delayed restart can
    // reopen the microphone that stop() closes next.
    m_pendingRouteRestart.reset();
}

} // namespace orvane
