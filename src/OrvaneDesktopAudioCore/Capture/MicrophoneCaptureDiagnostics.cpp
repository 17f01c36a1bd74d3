/*
 * Logs the state of the capture and turns stream configuration changes into requests to reopen it.
 * A change arrives through EngineConfigurationCenter, is logged in full and updates the current
 * device; if the stream is no longer ready, a flag is left for recover() to act on later. The
 * periodic health line instead runs outside the loop thread and takes the loop lock to look at the
 * stream. Counts and times in both come from one stats snapshot, so the values in a report belong
 * together.
 */
#include "OrvaneDesktopAudioCore/Capture/MicrophoneCaptureImpl.h"

#include "OrvaneDesktopAudioCore/Capture/CaptureHealthLine.h"
#include "OrvanePlatform/LogText.h"

namespace orvane {

double MicrophoneCapture::Impl::secondsSinceInstall()
{
    return stats.secondsSinceInstall(dependencies.now);
}

void MicrophoneCapture::Impl::logSettledFormats()
{
    // The same format is printed for input, output and target, as publish() hands on the samples
    // at the target rate without converting them.
    log(QStringLiteral("input format settled: ") + QString::number(target.sampleRate, 'f', 1) + QStringLiteral("Hz 1ch"));
    log(QStringLiteral("inputFormat: ") + formatDescription(target));
    log(QStringLiteral("outputFormat: ") + formatDescription(target));
    log(QStringLiteral("targetFormat: ") + formatDescription(target));
    log(QStringLiteral("inputEnabled: true"));
    log(QStringLiteral("aecMultichannel: false, needsConversion: false"));
}

void MicrophoneCapture::Impl::observeConfigurationChanges()
{
    // A start that failed after observing, and the wait that follows it,
    // must not leave a second observer behind: each would restart the
    // microphone on every change.
    if (configChangeObserver != 0)
        EngineConfigurationCenter::removeObserver(configChangeObserver);
    // A weak reference keeps the registered observer from prolonging Impl's life; once Impl is
    // gone, lock() fails and the callback does nothing.
    std::weak_ptr<Impl> weak = weak_from_this();
    configChangeObserver = EngineConfigurationCenter::addObserver(this, [weak](const void*) {
        if (const auto self = weak.lock())
            self->handleConfigurationChange();
    });
}

void MicrophoneCapture::Impl::handleConfigurationChange()
{
    const MicrophoneTapStats::Snapshot seen = stats.snapshot();
    const std::int64_t count = seen.bufferCount;
    const std::optional<Clock::duration> last = seen.lastBufferAt;
    const std::optional<QString> installedFormat = seen.installedFormatDescription;
    // Read without taking the loop lock, which fits a call that already runs on the loop thread.
    const bool running = engineRunning();
    const std::uint32_t halDevice = mic ? pa_stream_get_device_index(mic) : 0;
    log(QStringLiteral("⚠ record stream configuration change fired"));
    log(QString::asprintf("  t=%.1fs since install", secondsSinceInstall()));
    log(QStringLiteral("  engine.isRunning=") + boolText(running) + QStringLiteral(" (Apple stops it on this notification)"));
    log(QStringLiteral("  tapBufferCount=") + QString::number(count));
    log(QStringLiteral("  lastBufferAge=") +
        (last ? QString::asprintf("%.2fs", CaptureStreamSupport::seconds(dependencies.now() - *last))
              : QStringLiteral("never")));
    log(QStringLiteral("  installed inputFormat was: ") + installedFormat.value_or(QStringLiteral("?")));
    log(QStringLiteral("  new inputFormat:      ") + formatDescription(target));
    log(QStringLiteral("  new outputFormat:     ") + formatDescription(target));
    log(QStringLiteral("  current sound server device: ") + QString::number(halDevice == PA_INVALID_INDEX ? 0 : halDevice));
    QString info = QStringLiteral("nil");
    if (mic) {
        // pa_stream_is_suspended() returns a negative value on error, so comparing with 1 prints
        // an error as not suspended.
        info = QStringLiteral("{state=") + QString::number(int(pa_stream_get_state(mic))) + QStringLiteral(", suspended=") +
               boolText(pa_stream_is_suspended(mic) == 1) + QStringLiteral("}");
    }
    log(QStringLiteral("  notification.userInfo: ") + info);
    // Index 0 can be a real source, so the number alone cannot mean none. With no stream,
    // halDevice is 0 but running is false, and nullopt is stored.
    stats.setCurrentDevice(halDevice == PA_INVALID_INDEX || !running ? std::nullopt : std::optional(halDevice));
    // A stream that is still ready, for instance after a move to another source, carries on and
    // needs no reopening.
    if (running || !live)
        return;
    // Reopened from the owner's thread, which may wait for the server
    // and choose another source; the loop thread must not block.
    log(QStringLiteral("⚠ engine stopped after config-change — restarting"));
    // recover() clears this flag as it reads it, so several changes before its next pass lead to
    // one reopen.
    reopenWanted = true;
}

void MicrophoneCapture::Impl::healthCheck()
{
    const MicrophoneTapStats::Snapshot seen = stats.snapshot();
    const std::optional<Clock::duration> installed = seen.installedAt;
    const std::optional<Clock::duration> last = seen.lastBufferAt;
    const std::int64_t count = seen.bufferCount;
    // Nothing is logged without an install time, which stop() clears, or while a lost connection
    // has not been replaced.
    if (!installed || !connection)
        return;
    const Clock::duration now = dependencies.now();
    bool running = false;
    {
        SoundServerConnection::Lock lock(*connection);
        running = engineRunning();
    }
    // Stays empty until the first buffer. Installed at 10 s, last buffer at 14.98 s and now 15 s
    // gives 5 s since install and an age of 0.02 s.
    const std::optional<double> age = last ? std::optional(CaptureStreamSupport::seconds(now - *last)) : std::nullopt;
    log(CaptureHealthLine::microphone(CaptureStreamSupport::seconds(now - *installed), count, running, age));
}

} // namespace orvane
