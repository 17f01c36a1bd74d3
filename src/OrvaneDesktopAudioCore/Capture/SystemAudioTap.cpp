/*
 * Public face of the system audio capture: it forwards to a shared Impl and orders the steps of
 * starting and stopping. start() runs the start routine, marks the stream active and launches the
 * health and recovery loops, or stores the error and ends the channel. stop() publishes the audio
 * still due, tears down and then ends the channel. State read by other threads is guarded by
 * healthLock, apart from the atomic serverLost.
 */
#include "OrvaneDesktopAudioCore/Capture/SystemAudioTap.h"

#include "OrvaneDesktopAudioCore/Capture/SystemAudioTapImpl.h"

namespace orvane {

SystemAudioTap::TapError::TapError(Kind kind, QString reason) : m_kind(kind), m_reason(std::move(reason)) {}

QString SystemAudioTap::TapError::description() const
{
    switch (m_kind) {
    case Kind::streamOutput:
        return QStringLiteral("monitor record stream addStreamOutput: ") + m_reason;
    case Kind::streamStart:
        return QStringLiteral("monitor record stream startCapture: ") + m_reason;
    case Kind::noDisplay:
        return QStringLiteral("monitor source: no display found");
    }
    return {};
}

// Empty dependencies are enough, since Impl's constructor fills unset clocks with the system's.
SystemAudioTap::SystemAudioTap(double sampleRate) : SystemAudioTap(sampleRate, Dependencies{}) {}

SystemAudioTap::SystemAudioTap(double sampleRate, Dependencies dependencies)
    : m_impl(std::make_shared<Impl>(sampleRate, std::move(dependencies)))
{
}

SystemAudioTap::~SystemAudioTap()
{
    m_impl->teardown();
}

Channel<SystemAudioTap::PCMFrame> SystemAudioTap::stream() const
{
    return m_impl->channel;
}

const PCMFormat& SystemAudioTap::streamFormat() const
{
    return m_impl->format;
}

void SystemAudioTap::setLogger(std::function<void(const QString&)> logger)
{
    m_impl->logger.set(std::move(logger));
}

void SystemAudioTap::start()
{
    Impl& impl = *m_impl;
    // Makes a second start() harmless while connected, and a start after stop() does nothing
    // because the channel is already finished.
    if (impl.connection || impl.channel.isFinished())
        return;
    try {
        impl.startRoutine();
    } catch (const TapError& failure) {
        impl.teardown();
        {
            // Stored before the channel finishes, so a consumer that sees the stream end already
            // finds the reason in startError().
            std::lock_guard guard(impl.healthLock);
            impl.error = failure;
        }
        impl.channel.finish();
        return;
    }
    {
        // The install time and the active flag change together, so a reader holding healthLock
        // cannot see an active stream without its start time.
        std::lock_guard guard(impl.healthLock);
        impl.installedAt = impl.dependencies.now();
        impl.streamActive = true;
    }
    impl.log(QStringLiteral("system tap started — capture stream established"));
    impl.healthToken = CancellationToken();
    CaptureStreamSupport::healthLoop<Impl>(m_impl, impl.dependencies.healthClock, impl.healthToken);
    impl.recoveryToken = CancellationToken();
    CaptureStreamSupport::recoveryLoop<Impl>(m_impl, impl.dependencies.recoveryClock, impl.recoveryToken);
}

void SystemAudioTap::stop()
{
    Impl& impl = *m_impl;
    {
        // This lock is released before the connection's lock is taken, so the two are not nested
        // here.
        std::lock_guard guard(impl.healthLock);
        impl.streamActive = false;
    }
    if (impl.connection) {
        // Hand over what the clock owes since its last tick.
        SoundServerConnection::Lock lock(*impl.connection);
        // The pacing timer runs on the loop thread, so calling pace() from here needs the loop
        // lock. It comes before teardown and finish() so that the last frames precede the end of
        // the stream.
        if (impl.live && impl.pacer)
            impl.pace();
    }
    impl.teardown();
    impl.channel.finish();
}

std::optional<SystemAudioTap::TapError> SystemAudioTap::startError() const
{
    std::lock_guard guard(m_impl->healthLock);
    return m_impl->error;
}

bool SystemAudioTap::soundServerLost() const
{
    return m_impl->serverLost;
}

bool SystemAudioTap::isStreamActive() const
{
    std::lock_guard guard(m_impl->healthLock);
    return m_impl->streamActive;
}

} // namespace orvane
