/*
 * Forwards the public calls to a shared Impl and fixes the order in which a capture is replaced or
 * ended. A restart tears down the old streams and starts again on the same channel, so the
 * consumer keeps reading across it, while stop() drains, tears down and finishes that channel.
 * Calls that touch the stream from the owner's thread take the loop lock, because the server's
 * callbacks use the same state. The query methods read atomics or the separately locked stats and
 * need no loop lock.
 */
#include "OrvaneDesktopAudioCore/Capture/MicrophoneCapture.h"

#include "OrvaneDesktopAudioCore/Capture/MicrophoneCaptureImpl.h"
#include "OrvanePlatform/LogText.h"
#include "OrvanePlatform/SystemClock.h"

namespace orvane {

// ---- CaptureError

MicrophoneCapture::CaptureError MicrophoneCapture::CaptureError::engineStart(QString reason)
{
    return CaptureError(Kind::engineStart, std::move(reason));
}

MicrophoneCapture::CaptureError MicrophoneCapture::CaptureError::setDeviceFailed(std::int32_t status)
{
    return CaptureError(Kind::setDeviceFailed, {}, status);
}

MicrophoneCapture::CaptureError::CaptureError(Kind kind, QString reason, std::int32_t status)
    : m_kind(kind),
      m_reason(std::move(reason)),
      m_status(status)
{
}

QString MicrophoneCapture::CaptureError::description() const
{
    switch (m_kind) {
    case Kind::engineStart:
        return QStringLiteral("record stream start failed: ") + m_reason;
    case Kind::setDeviceFailed:
        return QStringLiteral("Failed to pin record stream input to device: ") + QString::number(m_status);
    case Kind::converterCreate:
        return QStringLiteral("record stream init failed");
    case Kind::converterOutput:
        return QStringLiteral("record stream output buffer allocation failed");
    }
    return {};
}

// ---- Impl

MicrophoneCapture::Impl::Impl(std::optional<std::uint32_t> device, double rate, bool echo, Dependencies deps)
    : target(PCMFormat::float32Mono(rate)),
      lockedDeviceID(device),
      echoCancellation(echo),
      dependencies(std::move(deps))
{
    useSystemClocksWhereUnset(dependencies);
}

QString MicrophoneCapture::Impl::idText(std::optional<std::uint32_t> id, const QString& none)
{
    // Tests for presence and not for the number, since 0 is a valid source index and must not
    // print as none.
    return id ? QString::number(*id) : none;
}

QString MicrophoneCapture::Impl::formatDescription(const PCMFormat& format)
{
    // A float32 mono format at 48000 Hz begins "48000.0Hz 1ch common=1"; other sample types print
    // common=3.
    const int common = format.sampleType == PCMFormat::SampleType::float32 ? 1 : 3;
    return QString::number(format.sampleRate, 'f', 1) + QStringLiteral("Hz ") + QString::number(format.channelCount) +
           QStringLiteral("ch common=") + QString::number(common) + QStringLiteral(" interleaved=") +
           boolText(format.interleaved);
}

// ---- MicrophoneCapture

MicrophoneCapture::MicrophoneCapture(std::optional<std::uint32_t> deviceID, double sampleRate, bool echoCancellation)
    : MicrophoneCapture(deviceID, sampleRate, echoCancellation, Dependencies{})
{
}

MicrophoneCapture::MicrophoneCapture(std::optional<std::uint32_t> deviceID, double sampleRate, bool echoCancellation,
                                     Dependencies dependencies)
    : m_impl(std::make_shared<Impl>(deviceID, sampleRate, echoCancellation, std::move(dependencies)))
{
}

MicrophoneCapture::~MicrophoneCapture()
{
    // Streams belong to the connection's context, so they go first. The connection is dropped here
    // explicitly because an observer callback may briefly hold its own reference to Impl, which
    // would otherwise keep the connection open.
    m_impl->teardown();
    m_impl->connection.reset();
}

Channel<MicrophoneCapture::PCMFrame> MicrophoneCapture::stream() const
{
    return m_impl->channel;
}

bool MicrophoneCapture::aecActive() const
{
    return m_impl->aec.load();
}

const PCMFormat& MicrophoneCapture::targetFormat() const
{
    return m_impl->target;
}

void MicrophoneCapture::setLogger(std::function<void(const QString&)> logger)
{
    m_impl->logger.set(std::move(logger));
}

void MicrophoneCapture::start()
{
    m_impl->start();
}

void MicrophoneCapture::restart(std::optional<std::uint32_t> deviceID)
{
    Impl& impl = *m_impl;
    // Logged before anything changes: the lines below reset the install time and overwrite the old
    // device ID that this line reports.
    impl.log(QString::asprintf("restart: t=%.1fs ", impl.secondsSinceInstall()) + QStringLiteral("old deviceID=") +
             Impl::idText(impl.lockedDeviceID, QStringLiteral("default")) + QStringLiteral(" new deviceID=") +
             Impl::idText(deviceID, QStringLiteral("default")));
    impl.teardown();
    impl.stats.reset();
    impl.lockedDeviceID = deviceID;
    try {
        impl.start();
    } catch (const CaptureError& error) {
        // The capture comes back by itself either way; the caller still
        // learns that this restart failed.
        if (!impl.waitForServerAfterFailedStart())
            impl.waitForMicrophoneAfterFailedStart(error);
        // Passes on the original CaptureError once a wait is armed.
        // waitForServerAfterFailedStart() returns false when the connection is up, and only then
        // does the wait for a microphone take over.
        throw;
    }
    bool running = false;
    {
        // The loop thread can change the stream's state, so it is read under the loop lock; the
        // inner scope releases the lock before logging.
        SoundServerConnection::Lock lock(*impl.connection);
        running = impl.engineRunning();
    }
    impl.log(QStringLiteral("restart: complete, new engine.isRunning=") + boolText(running));
}

void MicrophoneCapture::stop()
{
    Impl& impl = *m_impl;
    const std::int64_t count = impl.stats.bufferCount();
    bool running = false;
    // An earlier stop() leaves no connection; a further call then logs the engine as not running
    // and skips the final read.
    if (impl.connection) {
        SoundServerConnection::Lock lock(*impl.connection);
        running = impl.engineRunning();
    }
    impl.log(QString::asprintf("stop: t=%.1fs ", impl.secondsSinceInstall()) + QStringLiteral("tapBufferCount=") +
             QString::number(count) + QStringLiteral(" engine.isRunning=") + boolText(running));
    if (impl.connection) {
        // What was captured up to now reaches the consumer.
        SoundServerConnection::Lock lock(*impl.connection);
        // There is no stream while the capture waits for a source. With echo cancellation only
        // whole blocks go out: 1000 pending samples at 48000 Hz publish 960, and 40 stay in
        // nearPending.
        if (impl.mic)
            impl.readNear(impl.mic);
    }
    // The order matters: streams come down before the channel is finished, so no callback sends
    // into a finished channel, and the connection goes last because the streams depend on it.
    impl.teardown();
    impl.channel.finish();
    impl.stats.clearInstall();
    impl.aec = false;
    impl.connection.reset();
}

std::optional<std::uint32_t> MicrophoneCapture::currentDevice() const
{
    return m_impl->stats.currentDevice();
}

std::int64_t MicrophoneCapture::tapBufferCount() const
{
    return m_impl->stats.bufferCount();
}

bool MicrophoneCapture::microphoneMissing() const
{
    // The started check keeps a missing flag from being reported when no capture is under way.
    return m_impl->started && m_impl->missing;
}

bool MicrophoneCapture::soundServerLost() const
{
    if (!m_impl->started)
        return false;
    // A known disconnect counts at once, without waiting for the silence bound to pass.
    if (m_impl->serverLost)
        return true;
    // Catches a server that hangs with its connection still up. The comparison is strict: with the
    // 5 s bound, a silence of exactly 5 s is not yet lost, 5.1 s is. Without a duration to
    // compare, the answer is false.
    const std::optional<Clock::duration> silent = m_impl->stats.silentFor(m_impl->dependencies.now());
    return silent && *silent > silentStreamBound;
}

} // namespace orvane
