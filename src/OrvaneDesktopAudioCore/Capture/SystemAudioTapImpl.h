#pragma once

#include "OrvaneDesktopAudioCore/Capture/SystemAudioTap.h"

#include "OrvaneDesktopAudioCore/Capture/CaptureLogger.h"
#include "OrvaneDesktopAudioCore/SoundServer/CaptureStreamSupport.h"
#include "OrvaneDesktopAudioCore/SoundServer/SoundServerConnection.h"
#include "OrvanePlatform/CancellationToken.h"

#include <pulse/pulseaudio.h>

#include <atomic>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <unistd.h>
#include <vector>

namespace orvane {

// The tap's shared state. Its work is spread over the SystemAudioTap*.cpp
// files by job: the playback streams of other applications, the pacing clock
// and the sum it publishes, and the start, loss, recovery and health of the
// capture. Internal to this module.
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
    // Every frame waits for the consumer: what the server holds back while
    // it stalls comes at once afterwards, faster than the pump takes it, and
    // a frame dropped here is recorded audio lost.
    Channel<PCMFrame> channel{ChannelPolicy::unbounded()};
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

    static void release(pa_stream*& stream) { CaptureStreamSupport::release(stream); }

    static void drain(pa_stream* stream, const std::function<void(const float*, std::size_t)>& accept)
    {
        CaptureStreamSupport::drain(stream, accept);
    }

    // --- playback streams of other applications
    pa_stream* newRecordStream(const char* name, std::uint32_t monitoredInput, void* userdata, pa_stream_request_cb_t read,
                               pa_stream_notify_cb_t state);
    static void sinkInputListed(pa_context*, const pa_sink_input_info* info, int eol, void* userdata);
    void addInput(std::uint32_t index);
    static void inputReadable(pa_stream* stream, std::size_t, void* userdata);
    static void inputStateChanged(pa_stream* stream, void* userdata);
    static void subscriptionEvent(pa_context* context, pa_subscription_event_type_t event, std::uint32_t index, void* userdata);

    // --- the pacing clock
    static pa_usec_t fragmentDuration(double sampleRate);
    void startPacing();
    static void pacerTick(pa_mainloop_api*, pa_time_event* event, const struct timeval*, void* userdata);
    void pace();
    std::int64_t steered(std::int64_t owed);
    void mixFrames(std::size_t frames);
    void stopPacing();

    // --- start, loss, recovery and health
    void lose(int code);
    void loseServer(int code);
    void recover();
    void endCapture();
    void healthCheck();
    void startRoutine();
    void teardown();
    void teardownConnection();
};

} // namespace orvane
