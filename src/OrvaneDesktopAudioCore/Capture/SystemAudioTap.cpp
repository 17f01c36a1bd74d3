#include "OrvaneDesktopAudioCore/Capture/SystemAudioTap.h"

#include "OrvaneDesktopAudioCore/Capture/CaptureHealthLine.h"
#include "OrvaneDesktopAudioCore/Capture/CaptureLogger.h"
#include "OrvaneDesktopAudioCore/SoundServer/CaptureStreamSupport.h"
#include "OrvaneDesktopAudioCore/SoundServer/CoreAudioError.h"
#include "OrvaneDesktopAudioCore/SoundServer/SoundServerConnection.h"
#include "OrvaneDesktopAudioCore/SoundServer/SoundServerError.h"
#include "OrvanePlatform/SystemClock.h"

#include <pulse/pulseaudio.h>

#include <algorithm>
#include <atomic>
#include <deque>
#include <map>
#include <mutex>
#include <unistd.h>

namespace orvane {

namespace {

constexpr std::uint32_t outputSelector = fourCharCode("sOut");

} // namespace

SystemAudioTap::TapError::TapError(Kind kind, QString reason) : m_kind(kind), m_reason(std::move(reason)) {}

QString SystemAudioTap::TapError::description() const
{
    switch (m_kind) {
    case Kind::streamOutput:
        return QStringLiteral("SCStream addStreamOutput: ") + m_reason;
    case Kind::streamStart:
        return QStringLiteral("SCStream startCapture: ") + m_reason;
    case Kind::noDisplay:
        return QStringLiteral("ScreenCaptureKit: no display found");
    }
    return {};
}

struct SystemAudioTap::Impl {
    Impl(double rate, Dependencies deps) : format(PCMFormat::float32Mono(rate)), dependencies(std::move(deps))
    {
        useSystemClocksWhereUnset(dependencies);
    }

    // One other application's playback stream on the tapped sink.
    struct Input {
        Impl* owner = nullptr;
        std::uint32_t sinkInput = 0;
        pa_stream* stream = nullptr;
        std::deque<float> fifo;
        // Starts feeding the sum once a little audio is buffered, so that the
        // stream's delivery jitter against the pacing clock is absorbed.
        bool primed = false;
        // Read since the last tick of the pacing clock: only a stream that
        // still delivers may steer the clock (a corked player does not).
        bool delivered = false;

        ~Input() { release(stream); }
    };

    const PCMFormat format;
    Dependencies dependencies;
    Channel<PCMFrame> channel{ChannelPolicy::keepNewest(64)};
    const QByteArray ownProcessId = QByteArray::number(qint64(::getpid()));

    CaptureLogger logger;

    std::unique_ptr<SoundServerConnection> connection;
    // Loop thread (or the owner with the loop lock held).
    std::uint32_t sinkIndex = PA_INVALID_INDEX;
    QByteArray monitorName;
    // The sum is paced by a timer in this process rather than by a record
    // stream of the sink's monitor: a pacing stream would cost the server a
    // wake-up per read and keep an idle sink from suspending. The timer keeps
    // the monotonic clock while nothing plays; while something does, the
    // playback streams' own backlog steers it, so the sum follows the sink's
    // clock and nothing they deliver is dropped or starved.
    pa_time_event* pacer = nullptr;
    pa_usec_t pacingStart = 0;
    pa_usec_t nextTick = 0;
    std::int64_t framesDue = 0;
    std::map<std::uint32_t, std::unique_ptr<Input>> inputs;
    std::vector<float> mix;
    bool live = false;

    mutable std::mutex healthLock;
    std::int64_t sampleBufferCount = 0;
    std::optional<Clock::duration> lastSampleBufferAt;
    std::optional<Clock::duration> installedAt;
    bool streamActive = false;
    std::optional<TapError> error;

    CancellationToken healthToken = CancellationToken::none();
    CancellationToken recoveryToken = CancellationToken::none();
    // Set on the loop thread when the server went away; the owner's thread
    // connects again (recover()).
    std::atomic<bool> serverLost{false};
    bool waitingLogged = false;

    void log(const QString& line) { logger.log(line); }

    pa_stream* newRecordStream(const char* name, std::uint32_t monitoredInput, void* userdata,
                               pa_stream_request_cb_t read, pa_stream_notify_cb_t state)
    {
        const pa_sample_spec sampleSpec = CaptureStreamSupport::monoFloatSpec(format.sampleRate);
        pa_channel_map map;
        pa_channel_map_init_mono(&map);
        pa_stream* stream = pa_stream_new(connection->context(), name, &sampleSpec, &map);
        if (!stream)
            return nullptr;
        pa_stream_set_monitor_stream(stream, monitoredInput);
        pa_stream_set_read_callback(stream, read, userdata);
        pa_stream_set_state_callback(stream, state, userdata);
        const pa_buffer_attr attr =
            CaptureStreamSupport::recordAttributes(CaptureStreamSupport::fragmentFrames(format.sampleRate));
        // Bound to the tapped sink: when it goes, the capture ends rather
        // than silently following another device.
        if (pa_stream_connect_record(stream, monitorName.constData(), &attr,
                                     pa_stream_flags_t(PA_STREAM_ADJUST_LATENCY | PA_STREAM_DONT_MOVE)) < 0) {
            release(stream);
            return nullptr;
        }
        return stream;
    }

    static void release(pa_stream*& stream) { CaptureStreamSupport::release(stream); }

    static void drain(pa_stream* stream, const std::function<void(const float*, std::size_t)>& accept)
    {
        CaptureStreamSupport::drain(stream, accept);
    }

    // --- playback streams of other applications

    static void sinkInputListed(pa_context*, const pa_sink_input_info* info, int eol, void* userdata)
    {
        if (eol != 0 || !info)
            return;
        auto* self = static_cast<Impl*>(userdata);
        if (!self->live)
            return;
        const char* pid = pa_proplist_gets(info->proplist, PA_PROP_APPLICATION_PROCESS_ID);
        const bool own = pid && self->ownProcessId == pid;
        const bool wanted = info->sink == self->sinkIndex && !own;
        const bool tracked = self->inputs.count(info->index) != 0;
        if (wanted && !tracked)
            self->addInput(info->index);
        else if (!wanted && tracked)
            self->inputs.erase(info->index);
    }

    void addInput(std::uint32_t index)
    {
        auto input = std::make_unique<Input>();
        input->owner = this;
        input->sinkInput = index;
        input->stream =
            newRecordStream("Orvane system audio", index, input.get(), &Impl::inputReadable, &Impl::inputStateChanged);
        if (!input->stream)
            return;
        inputs.emplace(index, std::move(input));
    }

    static void inputReadable(pa_stream* stream, std::size_t, void* userdata)
    {
        auto* input = static_cast<Input*>(userdata);
        const std::size_t limit = std::size_t(input->owner->format.sampleRate / 2);
        drain(stream, [input, limit](const float* samples, std::size_t count) {
            if (samples)
                input->fifo.insert(input->fifo.end(), samples, samples + count);
            else
                input->fifo.insert(input->fifo.end(), count, 0.0f);
            input->delivered = true;
            while (input->fifo.size() > limit)
                input->fifo.pop_front();
        });
    }

    static void inputStateChanged(pa_stream* stream, void* userdata)
    {
        auto* input = static_cast<Input*>(userdata);
        const pa_stream_state_t state = pa_stream_get_state(stream);
        if (state == PA_STREAM_FAILED || state == PA_STREAM_TERMINATED) {
            Impl* owner = input->owner;
            // The monitored playback ended; the stream keeps a reference of
            // its own while this callback runs.
            owner->inputs.erase(input->sinkInput);
        }
    }

    static void subscriptionEvent(pa_context* context, pa_subscription_event_type_t event, std::uint32_t index, void* userdata)
    {
        auto* self = static_cast<Impl*>(userdata);
        if (!self->live)
            return;
        const bool removed = (event & PA_SUBSCRIPTION_EVENT_TYPE_MASK) == PA_SUBSCRIPTION_EVENT_REMOVE;
        if ((event & PA_SUBSCRIPTION_EVENT_FACILITY_MASK) == PA_SUBSCRIPTION_EVENT_SINK) {
            if (removed && index == self->sinkIndex)
                self->lose(PA_ERR_NOENTITY);
            return;
        }
        if ((event & PA_SUBSCRIPTION_EVENT_FACILITY_MASK) != PA_SUBSCRIPTION_EVENT_SINK_INPUT)
            return;
        if (removed) {
            self->inputs.erase(index);
            return;
        }
        if (pa_operation* operation = pa_context_get_sink_input_info(context, index, &Impl::sinkInputListed, self))
            pa_operation_unref(operation);
    }

    // --- the pacing clock

    static pa_usec_t fragmentDuration(double sampleRate)
    {
        return pa_usec_t(CaptureStreamSupport::fragmentFrames(sampleRate)) * PA_USEC_PER_SEC / pa_usec_t(sampleRate);
    }

    void startPacing()
    {
        pacingStart = pa_rtclock_now();
        framesDue = 0;
        nextTick = pacingStart + fragmentDuration(format.sampleRate);
        pacer = pa_context_rttime_new(connection->context(), nextTick, &Impl::pacerTick, this);
    }

    static void pacerTick(pa_mainloop_api*, pa_time_event* event, const struct timeval*, void* userdata)
    {
        auto* self = static_cast<Impl*>(userdata);
        if (!self->connection->isConnected()) {
            self->loseServer(PA_ERR_CONNECTIONTERMINATED);
            return;
        }
        self->pace();
        // Scheduled from the previous tick, not from now, so that a late
        // tick does not push every later one back.
        self->nextTick = std::max(self->nextTick + fragmentDuration(self->format.sampleRate), pa_rtclock_now());
        pa_context_rttime_restart(self->connection->context(), event, self->nextTick);
    }

    // Loop lock held. Publishes what the clock owes since the last tick.
    void pace()
    {
        const pa_usec_t elapsed = pa_rtclock_now() - pacingStart;
        const auto clockFrames = std::int64_t(double(elapsed) * format.sampleRate / double(PA_USEC_PER_SEC));
        const std::int64_t owed = clockFrames - framesDue;
        framesDue = clockFrames;
        if (owed <= 0)
            return;
        mixFrames(std::size_t(steered(owed)));
    }

    // Held within one to three fragments of backlog by the fullest playback
    // stream that still delivers: the sink's clock and ours drift apart, and
    // the sum must follow the sink's.
    std::int64_t steered(std::int64_t owed)
    {
        const auto fragment = std::int64_t(CaptureStreamSupport::fragmentFrames(format.sampleRate));
        std::optional<std::int64_t> fullest;
        for (auto& [index, input] : inputs) {
            if (input->primed && input->delivered)
                fullest = std::max(fullest.value_or(0), std::int64_t(input->fifo.size()));
            input->delivered = false;
        }
        if (!fullest)
            return owed;
        return std::clamp(owed, std::max<std::int64_t>(0, *fullest - 3 * fragment), std::max<std::int64_t>(0, *fullest - fragment));
    }

    // One frame per tick of the pacing clock.
    void mixFrames(std::size_t frames)
    {
        if (frames == 0)
            return;
        {
            std::lock_guard guard(healthLock);
            ++sampleBufferCount;
            lastSampleBufferAt = dependencies.now();
        }
        mix.assign(frames, 0.0f);
        const std::size_t primeFrames = 2 * CaptureStreamSupport::fragmentFrames(format.sampleRate);
        for (auto& [index, input] : inputs) {
            if (!input->primed && input->fifo.size() >= primeFrames)
                input->primed = true;
            if (!input->primed)
                continue;
            const std::size_t take = std::min(frames, input->fifo.size());
            for (std::size_t i = 0; i < take; ++i)
                mix[i] += input->fifo[i];
            input->fifo.erase(input->fifo.begin(), input->fifo.begin() + std::ptrdiff_t(take));
            if (take < frames)
                input->primed = false;
        }
        channel.send(PCMFrame{PCMBuffer::monoFloat(format.sampleRate, mix), CaptureStreamSupport::monotonicNanoseconds()});
    }

    // Loop lock held: the tapped sink or the server is gone.
    void lose(int code)
    {
        log(QStringLiteral("✗ system tap stopped unexpectedly: ") + QString::fromUtf8(pa_strerror(code)));
        endCapture();
    }

    // Loop lock held: the server is gone, the stream waits for its return.
    void loseServer(int code)
    {
        if (!live)
            return;
        log(QStringLiteral("✗ system tap stopped unexpectedly: ") + QString::fromUtf8(pa_strerror(code)) +
            QStringLiteral(" — reconnecting when the sound server returns"));
        live = false;
        {
            std::lock_guard guard(healthLock);
            streamActive = false;
        }
        stopPacing();
        inputs.clear();
        serverLost = true;
    }

    // Owner thread, every half second while the capture runs.
    void recover()
    {
        if (!serverLost)
            return;
        teardownConnection();
        try {
            startRoutine();
        } catch (const TapError& failure) {
            teardownConnection();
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
    void stopPacing()
    {
        if (!pacer)
            return;
        pa_threaded_mainloop_get_api(connection->mainloop())->time_free(pacer);
        pacer = nullptr;
    }

    // Loop lock held.
    void endCapture()
    {
        live = false;
        {
            std::lock_guard guard(healthLock);
            streamActive = false;
        }
        healthToken.cancel();
        recoveryToken.cancel();
        stopPacing();
        inputs.clear();
        channel.finish();
    }

    // --- health

    void healthCheck()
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
        const std::optional<double> age = last ? std::optional(CaptureStreamSupport::seconds(now - *last)) : std::nullopt;
        log(CaptureHealthLine::systemTap(CaptureStreamSupport::seconds(now - *installed), count, active, age));
    }

    // --- owner thread

    void startRoutine()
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
        SoundServerConnection::Lock lock(*connection);
        sinkIndex = sink->index;
        monitorName = sink->monitorSourceName.toUtf8();
        pa_context* context = connection->context();
        pa_context_set_subscribe_callback(context, &Impl::subscriptionEvent, this);
        if (!connection->complete(pa_context_subscribe(
                context, pa_subscription_mask_t(PA_SUBSCRIPTION_MASK_SINK | PA_SUBSCRIPTION_MASK_SINK_INPUT),
                [](pa_context*, int, void* c) { static_cast<SoundServerConnection*>(c)->signal(); }, connection.get())))
            throw TapError(TapError::Kind::streamOutput, QString::fromUtf8(pa_strerror(pa_context_errno(context))));

        startPacing();
        live = true;
        if (pa_operation* operation = pa_context_get_sink_input_info_list(context, &Impl::sinkInputListed, this))
            pa_operation_unref(operation);
    }

    void teardown()
    {
        healthToken.cancel();
        recoveryToken.cancel();
        teardownConnection();
    }

    void teardownConnection()
    {
        if (!connection)
            return;
        {
            SoundServerConnection::Lock lock(*connection);
            live = false;
            connection->setOnLost(nullptr);
            pa_context_set_subscribe_callback(connection->context(), nullptr, nullptr);
            stopPacing();
            inputs.clear();
        }
        connection.reset();
    }
};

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
    if (impl.connection || impl.channel.isFinished())
        return;
    try {
        impl.startRoutine();
    } catch (const TapError& failure) {
        impl.teardown();
        {
            std::lock_guard guard(impl.healthLock);
            impl.error = failure;
        }
        impl.channel.finish();
        return;
    }
    {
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
        std::lock_guard guard(impl.healthLock);
        impl.streamActive = false;
    }
    if (impl.connection) {
        // Hand over what the clock owes since its last tick.
        SoundServerConnection::Lock lock(*impl.connection);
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
