#include "OrvaneDesktopAudioCore/Capture/SystemAudioTap.h"

#include "OrvaneDesktopAudioCore/Capture/CaptureHealthLine.h"
#include "OrvaneDesktopAudioCore/Capture/CaptureLogger.h"
#include "OrvaneDesktopAudioCore/SoundServer/CaptureStreamSupport.h"
#include "OrvaneDesktopAudioCore/SoundServer/CoreAudioError.h"
#include "OrvaneDesktopAudioCore/SoundServer/SoundServerConnection.h"
#include "OrvaneDesktopAudioCore/SoundServer/SoundServerError.h"
#include "OrvanePlatform/SystemClock.h"

#include <pulse/pulseaudio.h>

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
        if (!dependencies.healthClock)
            dependencies.healthClock = &SystemClock::continuous();
        if (!dependencies.now)
            dependencies.now = [] { return SystemClock::continuous().now(); };
    }

    // One other application's playback stream on the tapped sink.
    struct Input {
        Impl* owner = nullptr;
        std::uint32_t sinkInput = 0;
        pa_stream* stream = nullptr;
        std::deque<float> fifo;
        // Starts feeding the sum once a little audio is buffered, so that the
        // stream's delivery jitter against the pacing monitor is absorbed.
        bool primed = false;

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
    pa_stream* pacer = nullptr;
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

    void log(const QString& line) { logger.log(line); }

    pa_stream* newRecordStream(const char* name, std::optional<std::uint32_t> monitoredInput, void* userdata,
                               pa_stream_request_cb_t read, pa_stream_notify_cb_t state)
    {
        const pa_sample_spec sampleSpec = CaptureStreamSupport::monoFloatSpec(format.sampleRate);
        pa_channel_map map;
        pa_channel_map_init_mono(&map);
        pa_stream* stream = pa_stream_new(connection->context(), name, &sampleSpec, &map);
        if (!stream)
            return nullptr;
        if (monitoredInput)
            pa_stream_set_monitor_stream(stream, *monitoredInput);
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
        if (!self->live || (event & PA_SUBSCRIPTION_EVENT_FACILITY_MASK) != PA_SUBSCRIPTION_EVENT_SINK_INPUT)
            return;
        if ((event & PA_SUBSCRIPTION_EVENT_TYPE_MASK) == PA_SUBSCRIPTION_EVENT_REMOVE) {
            self->inputs.erase(index);
            return;
        }
        if (pa_operation* operation = pa_context_get_sink_input_info(context, index, &Impl::sinkInputListed, self))
            pa_operation_unref(operation);
    }

    // --- the pacing monitor

    static void pacerReadable(pa_stream* stream, std::size_t, void* userdata)
    {
        auto* self = static_cast<Impl*>(userdata);
        std::size_t frames = 0;
        drain(stream, [&frames](const float*, std::size_t count) { frames += count; });
        if (frames > 0)
            self->mixFrames(frames);
    }

    // One frame per read of the pacing monitor, however many fragments it
    // brought.
    void mixFrames(std::size_t frames)
    {
        {
            std::lock_guard guard(healthLock);
            ++sampleBufferCount;
            lastSampleBufferAt = dependencies.now();
        }
        mix.assign(frames, 0.0f);
        // The playback streams' reads come in step with the pacing
        // monitor's, at most one read behind it.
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

    static void pacerStateChanged(pa_stream* stream, void* userdata)
    {
        auto* self = static_cast<Impl*>(userdata);
        self->connection->signal();
        const pa_stream_state_t state = pa_stream_get_state(stream);
        if (!self->live || (state != PA_STREAM_FAILED && state != PA_STREAM_TERMINATED))
            return;
        const int code = pa_context_errno(self->connection->context());
        self->log(QStringLiteral("✗ system tap stopped unexpectedly: ") +
                  QString::fromUtf8(pa_strerror(code == PA_OK ? PA_ERR_KILLED : code)));
        self->endCapture();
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

        SoundServerConnection::Lock lock(*connection);
        sinkIndex = sink->index;
        monitorName = sink->monitorSourceName.toUtf8();
        pa_context* context = connection->context();
        pa_context_set_subscribe_callback(context, &Impl::subscriptionEvent, this);
        if (!connection->complete(pa_context_subscribe(
                context, PA_SUBSCRIPTION_MASK_SINK_INPUT,
                [](pa_context*, int, void* c) { static_cast<SoundServerConnection*>(c)->signal(); }, connection.get())))
            throw TapError(TapError::Kind::streamOutput, QString::fromUtf8(pa_strerror(pa_context_errno(context))));

        pacer = newRecordStream("Orvane system audio pacing", std::nullopt, this, &Impl::pacerReadable, &Impl::pacerStateChanged);
        for (;;) {
            const pa_stream_state_t state = pacer ? pa_stream_get_state(pacer) : PA_STREAM_FAILED;
            if (state == PA_STREAM_READY)
                break;
            if (!PA_STREAM_IS_GOOD(state))
                throw TapError(TapError::Kind::streamStart, QString::fromUtf8(pa_strerror(pa_context_errno(context))));
            connection->wait();
        }
        live = true;
        if (pa_operation* operation = pa_context_get_sink_input_info_list(context, &Impl::sinkInputListed, this))
            pa_operation_unref(operation);
    }

    void teardown()
    {
        healthToken.cancel();
        if (!connection)
            return;
        {
            SoundServerConnection::Lock lock(*connection);
            live = false;
            pa_context_set_subscribe_callback(connection->context(), nullptr, nullptr);
            inputs.clear();
            release(pacer);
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
}

void SystemAudioTap::stop()
{
    Impl& impl = *m_impl;
    {
        std::lock_guard guard(impl.healthLock);
        impl.streamActive = false;
    }
    if (impl.connection) {
        // Hand over what the pacing monitor has brought since its last read.
        SoundServerConnection::Lock lock(*impl.connection);
        if (impl.live && impl.pacer)
            Impl::pacerReadable(impl.pacer, 0, &impl);
    }
    impl.teardown();
    impl.channel.finish();
}

std::optional<SystemAudioTap::TapError> SystemAudioTap::startError() const
{
    std::lock_guard guard(m_impl->healthLock);
    return m_impl->error;
}

bool SystemAudioTap::isStreamActive() const
{
    std::lock_guard guard(m_impl->healthLock);
    return m_impl->streamActive;
}

} // namespace orvane
