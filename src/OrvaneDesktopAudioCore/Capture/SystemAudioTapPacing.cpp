#include "OrvaneDesktopAudioCore/Capture/SystemAudioTapImpl.h"

#include <algorithm>

namespace orvane {

pa_usec_t SystemAudioTap::Impl::fragmentDuration(double sampleRate)
{
    return pa_usec_t(CaptureStreamSupport::fragmentFrames(sampleRate)) * PA_USEC_PER_SEC / pa_usec_t(sampleRate);
}

void SystemAudioTap::Impl::startPacing()
{
    pacingStart = pa_rtclock_now();
    framesDue = 0;
    nextTick = pacingStart + fragmentDuration(format.sampleRate);
    pacer = pa_context_rttime_new(connection->context(), nextTick, &Impl::pacerTick, this);
}

void SystemAudioTap::Impl::pacerTick(pa_mainloop_api*, pa_time_event* event, const struct timeval*, void* userdata)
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
void SystemAudioTap::Impl::pace()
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
std::int64_t SystemAudioTap::Impl::steered(std::int64_t owed)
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
void SystemAudioTap::Impl::mixFrames(std::size_t frames)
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

// Loop lock held.
void SystemAudioTap::Impl::stopPacing()
{
    if (!pacer)
        return;
    pa_threaded_mainloop_get_api(connection->mainloop())->time_free(pacer);
    pacer = nullptr;
}

} // namespace orvane
