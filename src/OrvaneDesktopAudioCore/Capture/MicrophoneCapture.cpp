#include "OrvaneDesktopAudioCore/Capture/MicrophoneCapture.h"

#include "OrvaneAudioCore/MicrophoneStartPolicy.h"

#include "OrvaneDesktopAudioCore/Capture/CaptureHealthLine.h"
#include "OrvaneDesktopAudioCore/Capture/CaptureLogger.h"
#include "OrvaneDesktopAudioCore/Capture/EchoCanceller.h"
#include "OrvaneDesktopAudioCore/Devices/AudioInputDevices.h"
#include "OrvaneDesktopAudioCore/Devices/EngineConfigurationCenter.h"
#include "OrvaneDesktopAudioCore/SoundServer/CaptureStreamSupport.h"
#include "OrvaneDesktopAudioCore/SoundServer/CoreAudioError.h"
#include "OrvaneDesktopAudioCore/SoundServer/SoundServerConnection.h"
#include "OrvaneDesktopAudioCore/SoundServer/SoundServerError.h"
#include "OrvanePlatform/LogText.h"
#include "OrvanePlatform/SystemClock.h"

#include <pulse/pulseaudio.h>

#include <mutex>

namespace orvane {

namespace {

constexpr std::uint32_t defaultInputSelector = fourCharCode("dIn ");

QString idText(std::optional<std::uint32_t> id, const QString& none)
{
    return id ? QString::number(*id) : none;
}

QString formatDescription(const PCMFormat& format)
{
    const int common = format.sampleType == PCMFormat::SampleType::float32 ? 1 : 3;
    return QString::number(format.sampleRate, 'f', 1) + QStringLiteral("Hz ") + QString::number(format.channelCount) +
           QStringLiteral("ch common=") + QString::number(common) + QStringLiteral(" interleaved=") +
           boolText(format.interleaved);
}

} // namespace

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
        return QStringLiteral("AVAudioEngine start failed: ") + m_reason;
    case Kind::setDeviceFailed:
        return QStringLiteral("Failed to pin AVAudioEngine input to device: ") + QString::number(m_status);
    case Kind::converterCreate:
        return QStringLiteral("AVAudioConverter init failed");
    case Kind::converterOutput:
        return QStringLiteral("AVAudioConverter output buffer allocation failed");
    }
    return {};
}

// ---- Impl

struct MicrophoneCapture::Impl : std::enable_shared_from_this<Impl> {
    Impl(std::optional<std::uint32_t> device, double rate, bool echo, Dependencies deps)
        : target(PCMFormat::float32Mono(rate)),
          lockedDeviceID(device),
          echoCancellation(echo),
          dependencies(std::move(deps))
    {
        if (!dependencies.healthClock)
            dependencies.healthClock = &SystemClock::continuous();
        if (!dependencies.now)
            dependencies.now = [] { return SystemClock::continuous().now(); };
        if (!dependencies.recoveryClock)
            dependencies.recoveryClock = &SystemClock::continuous();
    }

    const PCMFormat target;
    std::optional<std::uint32_t> lockedDeviceID;
    const bool echoCancellation;
    Dependencies dependencies;
    Channel<PCMFrame> channel{ChannelPolicy::keepNewest(64)};
    std::atomic<bool> aec{false};

    CaptureLogger logger;

    std::unique_ptr<SoundServerConnection> connection;
    // Loop-thread state (or owner thread with the loop lock held).
    pa_stream* mic = nullptr;
    pa_stream* far = nullptr;
    std::unique_ptr<EchoCanceller> canceller;
    // Microphone samples not yet published (with echo cancellation, the
    // part of a 10 ms block), and far-end samples not yet analysed.
    std::vector<float> nearPending;
    std::vector<float> farPending;
    QString micDevice; // empty = the default source
    bool live = false;
    // The source the stream records from now; empty while none.
    QString currentSourceName;

    // The chosen source's name (written on the owner's thread with the loop
    // lock held): taken again when it returns, after the server numbered its
    // sources anew. Empty: the default input.
    QString preferredName;
    // Owner thread.
    bool waitingLogged = false;
    bool recoveryFailureLogged = false;
    CancellationToken recoveryToken = CancellationToken::none();
    // Set on the loop thread, acted on by recover() on the owner thread.
    std::atomic<bool> started{false};
    std::atomic<bool> serverLost{false};
    std::atomic<bool> reopenWanted{false};
    std::atomic<bool> sourceCheckWanted{false};
    std::atomic<bool> missing{false};

    std::mutex diagLock;
    std::int64_t tapBufferCount = 0;
    std::optional<Clock::duration> lastTapBufferAt;
    std::optional<Clock::duration> installedAt;
    std::optional<QString> installedTapFormatDescription;
    std::optional<std::uint32_t> currentDevice;

    EngineConfigurationCenter::Token configChangeObserver = 0;
    CancellationToken healthToken = CancellationToken::none();

    void log(const QString& line) { logger.log(line); }

    double secondsSinceInstall()
    {
        std::lock_guard guard(diagLock);
        return installedAt ? CaptureStreamSupport::seconds(dependencies.now() - *installedAt) : 0.0;
    }

    bool engineRunning() const { return mic && pa_stream_get_state(mic) == PA_STREAM_READY; }

    // --- streams (loop lock held)

    pa_stream* connectRecord(const QString& device, const char* name, bool nearEnd)
    {
        const pa_sample_spec sampleSpec = CaptureStreamSupport::monoFloatSpec(target.sampleRate);
        pa_channel_map map;
        pa_channel_map_init_mono(&map);
        pa_proplist* props = pa_proplist_new();
        pa_proplist_sets(props, PA_PROP_MEDIA_NAME, name);
        pa_stream* stream = pa_stream_new_with_proplist(connection->context(), name, &sampleSpec, &map, props);
        pa_proplist_free(props);
        if (!stream)
            return nullptr;
        pa_stream_set_state_callback(stream, &Impl::stateChanged, this);
        pa_stream_set_read_callback(stream, nearEnd ? &Impl::nearReadable : &Impl::farReadable, this);
        if (nearEnd) {
            pa_stream_set_moved_callback(stream, &Impl::streamMoved, this);
            pa_stream_set_suspended_callback(stream, &Impl::configurationChanged, this);
        }
        const pa_buffer_attr attr = CaptureStreamSupport::recordAttributes(fragmentFrames());
        const QByteArray deviceName = device.toUtf8();
        if (pa_stream_connect_record(stream, device.isEmpty() ? nullptr : deviceName.constData(), &attr,
                                     PA_STREAM_ADJUST_LATENCY) < 0) {
            release(stream);
            return nullptr;
        }
        return stream;
    }

    static void release(pa_stream*& stream) { CaptureStreamSupport::release(stream); }

    // Waits (loop lock held, owner thread) until the stream runs.
    bool waitReady(pa_stream* stream)
    {
        for (;;) {
            const pa_stream_state_t state = pa_stream_get_state(stream);
            if (state == PA_STREAM_READY)
                return true;
            if (!PA_STREAM_IS_GOOD(state))
                return false;
            connection->wait();
        }
    }

    static void stateChanged(pa_stream* stream, void* userdata)
    {
        auto* self = static_cast<Impl*>(userdata);
        self->connection->signal();
        const pa_stream_state_t state = pa_stream_get_state(stream);
        // A stream the server killed under a running capture (its source
        // went away with nowhere to move) is a configuration change.
        if (self->live && stream == self->mic && (state == PA_STREAM_FAILED || state == PA_STREAM_TERMINATED)) {
            self->reopenWanted = true;
            EngineConfigurationCenter::post(self);
        }
    }

    // The server moves a stream whose source goes to its default source,
    // which may be a monitor: recover() looks where it went.
    static void streamMoved(pa_stream* stream, void* userdata)
    {
        auto* self = static_cast<Impl*>(userdata);
        if (self->live)
            self->sourceCheckWanted = true;
        configurationChanged(stream, userdata);
    }

    // Loop thread: a source came, or the default changed, while the capture
    // waits for a microphone or records another than the chosen one.
    static void serverEvent(pa_context*, pa_subscription_event_type_t event, std::uint32_t, void* userdata)
    {
        auto* self = static_cast<Impl*>(userdata);
        if (!self->started)
            return;
        const auto facility = event & PA_SUBSCRIPTION_EVENT_FACILITY_MASK;
        const auto type = event & PA_SUBSCRIPTION_EVENT_TYPE_MASK;
        const bool sourceCame = facility == PA_SUBSCRIPTION_EVENT_SOURCE && type == PA_SUBSCRIPTION_EVENT_NEW;
        const bool defaultsChanged = facility == PA_SUBSCRIPTION_EVENT_SERVER && type == PA_SUBSCRIPTION_EVENT_CHANGE;
        if (!sourceCame && !defaultsChanged)
            return;
        const bool notOnChosen = !self->preferredName.isEmpty() && self->currentSourceName != self->preferredName;
        if (!self->mic || notOnChosen)
            self->reopenWanted = true;
    }

    static void configurationChanged(pa_stream*, void* userdata)
    {
        auto* self = static_cast<Impl*>(userdata);
        if (self->live)
            EngineConfigurationCenter::post(self);
    }

    // Holes are dropped: the canceller and the consumer see only samples
    // the source delivered.
    static void drain(pa_stream* stream, const std::function<void(const float*, std::size_t)>& accept)
    {
        CaptureStreamSupport::drain(stream, [&accept](const float* samples, std::size_t count) {
            if (samples)
                accept(samples, count);
        });
    }

    static void farReadable(pa_stream* stream, std::size_t, void* userdata)
    {
        auto* self = static_cast<Impl*>(userdata);
        drain(stream, [self](const float* samples, std::size_t count) {
            self->farPending.insert(self->farPending.end(), samples, samples + count);
            // Keep at most a second of far end, should the microphone stall.
            const std::size_t limit = std::size_t(self->target.sampleRate);
            if (self->farPending.size() > limit)
                self->farPending.erase(self->farPending.begin(),
                                       self->farPending.begin() + std::ptrdiff_t(self->farPending.size() - limit / 2));
        });
    }

    static void nearReadable(pa_stream* stream, std::size_t, void* userdata)
    {
        auto* self = static_cast<Impl*>(userdata);
        self->readNear(stream);
    }

    std::uint32_t fragmentFrames() const { return CaptureStreamSupport::fragmentFrames(target.sampleRate); }

    // Everything one wake-up brings is handed on as one frame: the far end
    // that arrived before it is analysed first, then the canceller cleans
    // the whole blocks of the microphone in one batch.
    void readNear(pa_stream* stream)
    {
        drain(stream, [this](const float* samples, std::size_t count) {
            nearPending.insert(nearPending.end(), samples, samples + count);
        });
        std::size_t ready = nearPending.size();
        if (canceller) {
            const std::size_t block = std::size_t(canceller->blockFrames());
            ready -= ready % block;
            if (ready == 0)
                return;
            const std::size_t far = farPending.size() - farPending.size() % block;
            for (std::size_t offset = 0; offset < far; offset += block)
                canceller->analyzeFarEnd(farPending.data() + offset);
            farPending.erase(farPending.begin(), farPending.begin() + std::ptrdiff_t(far));
            for (std::size_t offset = 0; offset < ready; offset += block)
                canceller->processNearEnd(nearPending.data() + offset);
        }
        if (ready == 0)
            return;
        publish(std::span<const float>(nearPending.data(), ready));
        nearPending.erase(nearPending.begin(), nearPending.begin() + std::ptrdiff_t(ready));
    }

    void publish(std::span<const float> samples)
    {
        std::int64_t count = 0;
        {
            std::lock_guard guard(diagLock);
            count = ++tapBufferCount;
            lastTapBufferAt = dependencies.now();
        }
        if (count == 1)
            log(QStringLiteral("first tap buffer: ") + formatDescription(target) + QStringLiteral(", frames=") +
                QString::number(samples.size()));
        else if (count % 50 == 0)
            log(QStringLiteral("tap buffer count=") + QString::number(count));
        channel.send(PCMFrame{PCMBuffer::monoFloat(target.sampleRate, samples), CaptureStreamSupport::monotonicNanoseconds()});
    }

    // --- configuration change (posting thread, loop lock held)

    void handleConfigurationChange()
    {
        std::int64_t count = 0;
        std::optional<Clock::duration> last;
        std::optional<QString> installedFormat;
        {
            std::lock_guard guard(diagLock);
            count = tapBufferCount;
            last = lastTapBufferAt;
            installedFormat = installedTapFormatDescription;
        }
        const bool running = engineRunning();
        const std::uint32_t halDevice = mic ? pa_stream_get_device_index(mic) : 0;
        log(QStringLiteral("⚠ AVAudioEngineConfigurationChange fired"));
        log(QString::asprintf("  t=%.1fs since install", secondsSinceInstall()));
        log(QStringLiteral("  engine.isRunning=") + boolText(running) + QStringLiteral(" (Apple stops it on this notification)"));
        log(QStringLiteral("  tapBufferCount=") + QString::number(count));
        log(QStringLiteral("  lastBufferAge=") +
            (last ? QString::asprintf("%.2fs", CaptureStreamSupport::seconds(dependencies.now() - *last))
                  : QStringLiteral("never")));
        log(QStringLiteral("  installed inputFormat was: ") + installedFormat.value_or(QStringLiteral("?")));
        log(QStringLiteral("  new inputFormat:      ") + formatDescription(target));
        log(QStringLiteral("  new outputFormat:     ") + formatDescription(target));
        log(QStringLiteral("  current HAL device: ") + QString::number(halDevice == PA_INVALID_INDEX ? 0 : halDevice));
        QString info = QStringLiteral("nil");
        if (mic) {
            info = QStringLiteral("{state=") + QString::number(int(pa_stream_get_state(mic))) + QStringLiteral(", suspended=") +
                   boolText(pa_stream_is_suspended(mic) == 1) + QStringLiteral("}");
        }
        log(QStringLiteral("  notification.userInfo: ") + info);
        {
            std::lock_guard guard(diagLock);
            currentDevice = halDevice == PA_INVALID_INDEX || !running ? std::nullopt : std::optional(halDevice);
        }
        if (running || !live)
            return;
        // Reopened from the owner's thread, which may wait for the server
        // and choose another source; the loop thread must not block.
        log(QStringLiteral("⚠ engine stopped after config-change — restarting"));
        reopenWanted = true;
    }

    // --- health

    void healthCheck()
    {
        std::optional<Clock::duration> installed;
        std::optional<Clock::duration> last;
        std::int64_t count = 0;
        {
            std::lock_guard guard(diagLock);
            installed = installedAt;
            last = lastTapBufferAt;
            count = tapBufferCount;
        }
        if (!installed || !connection)
            return;
        const Clock::duration now = dependencies.now();
        bool running = false;
        {
            SoundServerConnection::Lock lock(*connection);
            running = engineRunning();
        }
        const std::optional<double> age = last ? std::optional(CaptureStreamSupport::seconds(now - *last)) : std::nullopt;
        log(CaptureHealthLine::microphone(CaptureStreamSupport::seconds(now - *installed), count, running, age));
    }

    // --- owner thread

    void teardown()
    {
        started = false;
        recoveryToken.cancel();
        recoveryToken = CancellationToken::none();
        healthToken.cancel();
        healthToken = CancellationToken::none();
        if (configChangeObserver != 0) {
            EngineConfigurationCenter::removeObserver(configChangeObserver);
            configChangeObserver = 0;
        }
        closeStreams();
    }

    // Owner thread: the streams go, the connection and the observers stay.
    void closeStreams()
    {
        if (connection) {
            SoundServerConnection::Lock lock(*connection);
            live = false;
            release(mic);
            release(far);
            canceller.reset();
            nearPending.clear();
            farPending.clear();
            currentSourceName.clear();
        }
        std::lock_guard guard(diagLock);
        currentDevice.reset();
    }

    // --- recovery (owner thread, every half second while started)

    void recover()
    {
        if (!started)
            return;
        if (serverLost && !reconnect())
            return;
        if (sourceCheckWanted.exchange(false))
            checkSource();
        if (reopenWanted.exchange(false))
            reopen();
    }

    bool reconnect()
    {
        closeStreams();
        connection.reset();
        try {
            ensureConnection();
        } catch (const CaptureError&) {
            if (!waitingLogged)
                log(QStringLiteral("waiting for the sound server to return"));
            waitingLogged = true;
            return false;
        }
        waitingLogged = false;
        serverLost = false;
        log(QStringLiteral("sound server is back — reopening the microphone"));
        reopenWanted = true;
        return true;
    }

    void checkSource()
    {
        std::optional<std::uint32_t> index;
        {
            SoundServerConnection::Lock lock(*connection);
            if (engineRunning())
                index = pa_stream_get_device_index(mic);
        }
        if (!index || *index == PA_INVALID_INDEX)
            return;
        try {
            const auto source = connection->sourceByIndex(*index, defaultInputSelector);
            if (!source)
                return;
            if (AudioInputDevices::isMonitor(*source)) {
                log(QStringLiteral("⚠ the server moved the microphone to ") + source->name +
                    QStringLiteral(", a monitor — a monitor is no microphone; choosing another input"));
                reopenWanted = true;
                return;
            }
            SoundServerConnection::Lock lock(*connection);
            currentSourceName = source->name;
        } catch (const CoreAudioError&) {
        }
    }

    void markMissing()
    {
        if (!missing.exchange(true))
            log(QStringLiteral("⚠ no microphone left to record from (a monitor is never taken as the microphone) — "
                               "waiting for one; the rest of the capture goes on"));
    }

    void reopen()
    {
        closeStreams();
        std::optional<SoundServerConnection::SourceDescription> source;
        try {
            const auto defaults = connection->serverDefaults();
            source = AudioInputDevices::chooseMicrophone(connection->sources(defaultInputSelector), defaults.defaultSourceName,
                                                         preferredName);
        } catch (const CoreAudioError&) {
            reopenWanted = true;
            return;
        }
        if (!source) {
            markMissing();
            return;
        }
        std::unique_ptr<EchoCanceller> newCanceller;
        if (echoCancellation && AudioInputDevices::isBuiltIn(source->properties))
            newCanceller = makeCanceller(MicrophoneStartPolicy::Decision{true, std::nullopt});
        else
            aec = false;
        const QString failure = openStreams(source->name, std::move(newCanceller));
        if (!failure.isEmpty()) {
            if (!recoveryFailureLogged)
                log(QStringLiteral("engine.start() recovery failed: ") + failure);
            recoveryFailureLogged = true;
            reopenWanted = true;
            return;
        }
        recoveryFailureLogged = false;
        if (missing.exchange(false))
            log(QStringLiteral("a microphone is there again"));
        log(QStringLiteral("engine.start() recovery: isRunning=true (source ") + source->name + QStringLiteral(")"));
    }

    void start()
    {
        log(QStringLiteral("start: lockedDeviceID=") + idText(lockedDeviceID, QStringLiteral("nil")));
        // A connection to a server that went away is of no use any more.
        if (connection && !connection->isConnected())
            connection.reset();
        serverLost = false;
        ensureConnection();
        const MicrophoneStartPolicy::Decision decision = decideStart();
        std::unique_ptr<EchoCanceller> newCanceller = makeCanceller(decision);
        const QString device =
            decision.deviceToSet ? pinnedSourceName(*decision.deviceToSet) : defaultMicrophoneName();
        {
            // The loop thread reads it when a source comes.
            SoundServerConnection::Lock lock(*connection);
            preferredName = decision.deviceToSet ? device : QString();
        }
        logSettledFormats();
        observeConfigurationChanges();

        log(QStringLiteral("installing tap: bus=0, buffer=") + QString::number(fragmentFrames()) + QStringLiteral(", format=") +
            formatDescription(target));
        if (device.isEmpty()) {
            aec = false;
            markMissing();
        } else {
            const QString failure = openStreams(device, std::move(newCanceller));
            if (!failure.isEmpty())
                throw CaptureError::engineStart(failure);
            missing = false;
        }
        reopenWanted = false;
        sourceCheckWanted = false;

        {
            std::lock_guard guard(diagLock);
            installedAt = dependencies.now();
            installedTapFormatDescription = formatDescription(target);
        }
        log(QStringLiteral("engine.start() returned; isRunning=") + boolText(!device.isEmpty()));
        started = true;
        healthToken.cancel();
        healthToken = CancellationToken();
        CaptureStreamSupport::healthLoop(weak_from_this(), dependencies.healthClock, healthToken);
        recoveryToken.cancel();
        recoveryToken = CancellationToken();
        CaptureStreamSupport::recoveryLoop(weak_from_this(), dependencies.recoveryClock, recoveryToken);
    }

    // The default input when it is a microphone, else the first input
    // there is; empty when only monitors are left.
    QString defaultMicrophoneName()
    {
        try {
            const auto defaults = connection->serverDefaults();
            const auto chosen =
                AudioInputDevices::chooseMicrophone(connection->sources(defaultInputSelector), defaults.defaultSourceName);
            return chosen ? chosen->name : QString();
        } catch (const CoreAudioError&) {
            return {};
        }
    }

    // --- start steps (owner thread)

    void ensureConnection()
    {
        if (connection)
            return;
        try {
            connection = std::make_unique<SoundServerConnection>(QStringLiteral("Orvane microphone"));
        } catch (const SoundServerError& error) {
            throw CaptureError::engineStart(error.description());
        }
        connection->setOnLost([this](int code) {
            serverLost = true;
            log(QStringLiteral("✗ sound server connection lost: ") + QString::fromUtf8(pa_strerror(code)) +
                QStringLiteral(" — reconnecting when it returns"));
        });
        SoundServerConnection::Lock lock(*connection);
        pa_context_set_subscribe_callback(connection->context(), &Impl::serverEvent, this);
        if (pa_operation* operation = pa_context_subscribe(
                connection->context(), pa_subscription_mask_t(PA_SUBSCRIPTION_MASK_SOURCE | PA_SUBSCRIPTION_MASK_SERVER),
                nullptr, nullptr))
            pa_operation_unref(operation);
    }

    // Whether echo cancellation runs and which source to pin depend on what
    // the server's default input is.
    MicrophoneStartPolicy::Decision decideStart()
    {
        std::optional<std::uint32_t> defaultInput;
        bool defaultIsBuiltIn = false;
        try {
            const auto defaults = connection->serverDefaults();
            const auto source = connection->sourceByName(defaults.defaultSourceName, defaultInputSelector);
            if (source && !AudioInputDevices::isMonitor(*source)) {
                defaultInput = source->index;
                defaultIsBuiltIn = AudioInputDevices::isBuiltIn(source->properties);
            }
        } catch (const CoreAudioError&) {
        }
        const MicrophoneStartPolicy::Decision decision =
            MicrophoneStartPolicy::decide(echoCancellation, lockedDeviceID, defaultInput, defaultIsBuiltIn);
        log(QStringLiteral("start policy: defaultInput=") + idText(defaultInput, QStringLiteral("nil")) +
            QStringLiteral(" builtIn=") + boolText(defaultIsBuiltIn) + QStringLiteral(" → VP=") +
            boolText(decision.enableVoiceProcessing) + QStringLiteral(" setDevice=") +
            idText(decision.deviceToSet, QStringLiteral("none")));
        return decision;
    }

    // A canceller that cannot be made leaves the capture running without one.
    std::unique_ptr<EchoCanceller> makeCanceller(const MicrophoneStartPolicy::Decision& decision)
    {
        if (!decision.enableVoiceProcessing) {
            aec = false;
            return nullptr;
        }
        try {
            auto made = std::make_unique<EchoCanceller>(int(target.sampleRate));
            log(QStringLiteral("AEC on: voice processing enabled, other-audio ducking = .min"));
            aec = true;
            return made;
        } catch (const std::exception& error) {
            log(QStringLiteral("AEC enable failed: ") + QString::fromUtf8(error.what()) +
                QStringLiteral(" — continuing without AEC"));
            aec = false;
            return nullptr;
        }
    }

    QString pinnedSourceName(std::uint32_t deviceToSet)
    {
        std::optional<std::uint32_t> current;
        {
            std::lock_guard guard(diagLock);
            current = currentDevice;
        }
        const std::uint32_t currentId = current.value_or(0);
        log(QStringLiteral("HAL current device=") + QString::number(currentId) + QStringLiteral(", locked device=") +
            QString::number(deviceToSet) + QStringLiteral(", skip_set=") + boolText(currentId == deviceToSet));
        std::optional<SoundServerConnection::SourceDescription> source;
        try {
            source = connection->sourceByIndex(deviceToSet, defaultInputSelector);
        } catch (const CoreAudioError& error) {
            throw CaptureError::setDeviceFailed(error.status());
        }
        // A monitor is no microphone: pinning to one is refused like an
        // unknown device.
        if (!source || source->monitorOfSink)
            throw CaptureError::setDeviceFailed(-PA_ERR_NOENTITY);
        if (currentId != deviceToSet)
            log(QStringLiteral("HAL device set to ") + QString::number(deviceToSet) + QStringLiteral(" (status=0)"));
        return source->name;
    }

    void logSettledFormats()
    {
        log(QStringLiteral("input format settled: ") + QString::number(target.sampleRate, 'f', 1) + QStringLiteral("Hz 1ch"));
        log(QStringLiteral("inputFormat: ") + formatDescription(target));
        log(QStringLiteral("outputFormat: ") + formatDescription(target));
        log(QStringLiteral("targetFormat: ") + formatDescription(target));
        log(QStringLiteral("inputEnabled: true"));
        log(QStringLiteral("aecMultichannel: false, needsConversion: false"));
    }

    void observeConfigurationChanges()
    {
        std::weak_ptr<Impl> weak = weak_from_this();
        configChangeObserver = EngineConfigurationCenter::addObserver(this, [weak](const void*) {
            if (const auto self = weak.lock())
                self->handleConfigurationChange();
        });
    }

    // Connects the echo reference (when cancelling) and then the microphone,
    // and waits until both run. Returns the server's reason when one does not;
    // nothing is left connected then.
    QString openStreams(const QString& device, std::unique_ptr<EchoCanceller> newCanceller)
    {
        QString failure;
        SoundServerConnection::Lock lock(*connection);
        canceller = std::move(newCanceller);
        micDevice = device;
        if (canceller) {
            far = connectRecord(QStringLiteral("@DEFAULT_MONITOR@"), "Orvane echo reference", false);
            if (!far || !waitReady(far))
                failure = QString::fromUtf8(pa_strerror(pa_context_errno(connection->context())));
        }
        if (failure.isEmpty()) {
            mic = connectRecord(device, "Orvane microphone", true);
            log(QStringLiteral("tap installed"));
            log(QStringLiteral("engine.prepare() returned; isRunning=false"));
            if (!mic || !waitReady(mic))
                failure = QString::fromUtf8(pa_strerror(pa_context_errno(connection->context())));
        }
        if (!failure.isEmpty()) {
            release(mic);
            release(far);
            canceller.reset();
        } else {
            live = true;
            currentSourceName = device;
            std::lock_guard guard(diagLock);
            currentDevice = pa_stream_get_device_index(mic);
        }
        return failure;
    }
};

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
    impl.log(QString::asprintf("restart: t=%.1fs ", impl.secondsSinceInstall()) + QStringLiteral("old deviceID=") +
             idText(impl.lockedDeviceID, QStringLiteral("default")) + QStringLiteral(" new deviceID=") +
             idText(deviceID, QStringLiteral("default")));
    impl.teardown();
    {
        std::lock_guard guard(impl.diagLock);
        impl.tapBufferCount = 0;
        impl.lastTapBufferAt.reset();
        impl.installedAt.reset();
        impl.installedTapFormatDescription.reset();
    }
    impl.lockedDeviceID = deviceID;
    impl.start();
    bool running = false;
    {
        SoundServerConnection::Lock lock(*impl.connection);
        running = impl.engineRunning();
    }
    impl.log(QStringLiteral("restart: complete, new engine.isRunning=") + boolText(running));
}

void MicrophoneCapture::stop()
{
    Impl& impl = *m_impl;
    std::int64_t count = 0;
    {
        std::lock_guard guard(impl.diagLock);
        count = impl.tapBufferCount;
    }
    bool running = false;
    if (impl.connection) {
        SoundServerConnection::Lock lock(*impl.connection);
        running = impl.engineRunning();
    }
    impl.log(QString::asprintf("stop: t=%.1fs ", impl.secondsSinceInstall()) + QStringLiteral("tapBufferCount=") +
             QString::number(count) + QStringLiteral(" engine.isRunning=") + boolText(running));
    if (impl.connection) {
        // What was captured up to now reaches the consumer.
        SoundServerConnection::Lock lock(*impl.connection);
        if (impl.mic)
            impl.readNear(impl.mic);
    }
    impl.teardown();
    impl.channel.finish();
    {
        std::lock_guard guard(impl.diagLock);
        impl.installedAt.reset();
        impl.lastTapBufferAt.reset();
    }
    impl.aec = false;
    impl.connection.reset();
}

std::optional<std::uint32_t> MicrophoneCapture::currentDevice() const
{
    std::lock_guard guard(m_impl->diagLock);
    return m_impl->currentDevice;
}

std::int64_t MicrophoneCapture::tapBufferCount() const
{
    std::lock_guard guard(m_impl->diagLock);
    return m_impl->tapBufferCount;
}

bool MicrophoneCapture::microphoneMissing() const
{
    return m_impl->started && m_impl->missing;
}

bool MicrophoneCapture::soundServerLost() const
{
    return m_impl->started && m_impl->serverLost;
}

} // namespace orvane
