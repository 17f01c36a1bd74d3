/*
 * Connects the system tap to the sound server, and ends or restores the capture when the
 * connection fails. startRoutine() resolves the default sink, subscribes to its events and starts
 * the pacing clock, and its failures reach callers as TapError. A lost server passes through
 * loseServer() on the loop side, which marks the loss, and recover() on the owner thread, which
 * rebuilds the connection while the channel stays open. endCapture() is the final way out, because
 * it finishes the channel. Here live, inputs and the pacing timer change under the loop lock,
 * streamActive under healthLock.
 */
#include "OrvaneDesktopAudioCore/Capture/SystemAudioTapImpl.h"

#include "OrvaneDesktopAudioCore/Capture/CaptureHealthLine.h"
#include "OrvaneDesktopAudioCore/SoundServer/CoreAudioError.h"
#include "OrvaneDesktopAudioCore/SoundServer/SoundServerError.h"

namespace orvane {

namespace {

constexpr std::uint32_t outputSelector = fourCharCode("sOut");

} // namespace

// Loop lock held: the tapped sink or the server is gone.
void SystemAudioTap::Impl::lose(int code)
{
    log(QStringLiteral("✗ system tap stopped unexpectedly: ") + QString::fromUtf8(pa_strerror(code)));
    endCapture();
}

// Loop lock held: the server is gone, the stream waits for its return.
void SystemAudioTap::Impl::loseServer(int code)
{
    // Both the connection's lost handler and pacerTick() report a dead server, so the second
    // report of the same loss ends here.
    if (!live)
        return;
    log(QStringLiteral("✗ system tap stopped unexpectedly: ") + QString::fromUtf8(pa_strerror(code)));
    log(QStringLiteral("reconnecting when the sound server returns"));
    live = false;
    {
        std::lock_guard guard(healthLock);
        streamActive = false;
    }
    stopPacing();
    inputs.clear();
    // The connection object is left in place, since this runs inside its loop; recover() destroys
    // it from the owner thread.
    serverLost = true;
}

// Owner thread, every half second while the capture runs.
void SystemAudioTap::Impl::recover()
{
    if (!serverLost)
        return;
    teardownConnection();
    try {
        startRoutine();
    } catch (const TapError& failure) {
        // startRoutine() can throw after it has made the connection and set its handlers, so the
        // half-built one is removed. serverLost stays true and the next call tries again.
        teardownConnection();
        // One line per outage: ten failed attempts in a row log the waiting message once.
        if (!waitingLogged)
            log(QStringLiteral("waiting for the sound server to return (") + failure.description() + QStringLiteral(")"));
        waitingLogged = true;
        return;
    }
    waitingLogged = false;
    serverLost = false;
    {
        std::lock_guard guard(healthLock);
        streamActive = true;
    }
    log(QStringLiteral("system tap reconnected — capture stream established again"));
}

// Loop lock held.
void SystemAudioTap::Impl::endCapture()
{
    live = false;
    {
        std::lock_guard guard(healthLock);
        streamActive = false;
    }
    healthToken.cancel();
    // Without this, recovery could go on after the channel is finished.
    recoveryToken.cancel();
    stopPacing();
    inputs.clear();
    channel.finish();
}

// Copies the counters under healthLock and logs after releasing it, so that mixFrames(), which
// takes the same lock for each frame, does not wait for the log.
void SystemAudioTap::Impl::healthCheck()
{
    std::optional<Clock::duration> installed;
    std::optional<Clock::duration> last;
    std::int64_t count = 0;
    bool active = false;
    {
        std::lock_guard guard(healthLock);
        installed = installedAt;
        last = lastSampleBufferAt;
        count = sampleBufferCount;
        active = streamActive;
    }
    if (!installed)
        return;
    const Clock::duration now = dependencies.now();
    // Stays empty until a first frame was counted. Installed at 10 s, last frame at 14.5 s and now
    // 15 s gives 5 s of running time and an age of 0.5 s.
    const std::optional<double> age = last ? std::optional(CaptureStreamSupport::seconds(now - *last)) : std::nullopt;
    log(CaptureHealthLine::systemTap(CaptureStreamSupport::seconds(now - *installed), count, active, age));
}

void SystemAudioTap::Impl::startRoutine()
{
    try {
        connection = std::make_unique<SoundServerConnection>(QStringLiteral("Orvane system audio"));
    } catch (const SoundServerError& failure) {
        throw TapError(TapError::Kind::streamStart, failure.description());
    }
    std::optional<SoundServerConnection::SinkDescription> sink;
    try {
        const auto defaults = connection->serverDefaults();
        if (!defaults.defaultSinkName.isEmpty())
            sink = connection->sinkByName(defaults.defaultSinkName, outputSelector);
    } catch (const CoreAudioError& failure) {
        throw TapError(TapError::Kind::streamStart, failure.description());
    }
    if (!sink || sink->monitorSourceName.isEmpty())
        throw TapError(TapError::Kind::noDisplay);

    connection->setOnLost([this](int code) { loseServer(code); });
    // Held until the routine returns. sinkIndex and monitorName are filled before the subscribe
    // callback is installed, so an early event finds them set.
    SoundServerConnection::Lock lock(*connection);
    sinkIndex = sink->index;
    monitorName = sink->monitorSourceName.toUtf8();
    pa_context* context = connection->context();
    pa_context_set_subscribe_callback(context, &Impl::subscriptionEvent, this);
    if (!connection->complete(pa_context_subscribe(
            context, pa_subscription_mask_t(PA_SUBSCRIPTION_MASK_SINK | PA_SUBSCRIPTION_MASK_SINK_INPUT),
            [](pa_context*, int, void* c) { static_cast<SoundServerConnection*>(c)->signal(); }, connection.get())))
        throw TapError(TapError::Kind::streamOutput, QString::fromUtf8(pa_strerror(connection->lastError())));

    // Restarts the frame count from now, so an outage is not owed as audio: at 48000 Hz, five lost
    // seconds would otherwise come due as 240000 frames at once.
    startPacing();
    live = true;
    // Events tell of changes from the subscription on, so streams already playing must be listed.
    // Subscribing first leaves no gap in which a new stream is missed.
    if (pa_operation* operation = pa_context_get_sink_input_info_list(context, &Impl::sinkInputListed, this))
        pa_operation_unref(operation);
}

void SystemAudioTap::Impl::teardown()
{
    // Cancelled before the connection goes, so that recover() is not left scheduled to open a new
    // one.
    healthToken.cancel();
    recoveryToken.cancel();
    teardownConnection();
}

void SystemAudioTap::Impl::teardownConnection()
{
    if (!connection)
        return;
    {
        // The callbacks carry a raw pointer to this object, so they are detached under the loop
        // lock. The timer is freed through the connection's main loop, hence before the reset, and
        // the lock's scope ends first because it refers to the connection.
        SoundServerConnection::Lock lock(*connection);
        live = false;
        connection->setOnLost(nullptr);
        pa_context_set_subscribe_callback(connection->context(), nullptr, nullptr);
        stopPacing();
        inputs.clear();
    }
    connection.reset();
}

} // namespace orvane
