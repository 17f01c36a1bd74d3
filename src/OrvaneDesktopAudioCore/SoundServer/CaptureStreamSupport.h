#pragma once

#include "OrvanePlatform/CancellationToken.h"
#include "OrvanePlatform/CancelledError.h"
#include "OrvanePlatform/Clock.h"
#include "OrvanePlatform/Sleep.h"
#include "OrvanePlatform/SystemClock.h"

#include <QCoro/QCoroTask>

#include <pulse/stream.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>

namespace orvane {

// What the microphone and the system-audio tap do alike with their libpulse
// record streams and their health lines. Internal to this module.
struct CaptureStreamSupport {
    static pa_sample_spec monoFloatSpec(double sampleRate);
    // Frames the server hands over per read: two of the echo canceller's
    // 10 ms blocks, one of the mixer's buffers. Every read wakes a capture
    // thread and the server's own threads, so reads are no shorter; every
    // sample waits in the server for the rest of its read, and a segment's
    // end waits for the read that brings the encoder's next frame, so they
    // are no longer either: at 40 ms the last chunk of a segment left more
    // than 100 ms after its last sample.
    static std::uint32_t fragmentFrames(double sampleRate) { return std::uint32_t(sampleRate / 100) * 2; }
    // Leaves every size but that of one read to the server.
    static pa_buffer_attr recordAttributes(std::uint32_t fragmentFrames);
    // Detaches every callback before the disconnect, so that none reaches an
    // owner being torn down. Loop lock held; leaves stream null.
    static void release(pa_stream*& stream);
    // Hands over every readable fragment; a hole in the stream comes as
    // nullptr with the number of samples it spans. Loop lock held.
    static void drain(pa_stream* stream, const std::function<void(const float*, std::size_t)>& accept);
    // CLOCK_MONOTONIC, the host time of published frames.
    static std::uint64_t monotonicNanoseconds();
    static double seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

    // Calls owner->healthCheck() every five seconds until the token is
    // cancelled or the owner is gone.
    template <class Owner>
    static QCoro::Task<void> healthLoop(std::weak_ptr<Owner> weak, Clock* clock, CancellationToken token)
    {
        using namespace std::chrono_literals;
        return every(std::move(weak), clock, 5s, std::move(token), &Owner::healthCheck);
    }

    // How often a source looks whether what it lost (the server, its
    // device) can be had again.
    static constexpr std::chrono::milliseconds recoveryInterval{500};

    // Calls owner->recover() every recoveryInterval likewise: the source's
    // own thread does what may block (connecting, asking the server), never
    // the loop thread.
    template <class Owner>
    static QCoro::Task<void> recoveryLoop(std::weak_ptr<Owner> weak, Clock* clock, CancellationToken token)
    {
        return every(std::move(weak), clock, recoveryInterval, std::move(token), &Owner::recover);
    }

    template <class Owner>
    static QCoro::Task<void> every(std::weak_ptr<Owner> weak, Clock* clock, Clock::duration interval, CancellationToken token,
                                   void (Owner::*step)())
    {
        for (;;) {
            try {
                co_await sleep(*clock, interval, token);
            } catch (const CancelledError&) {
                co_return;
            }
            const auto self = weak.lock();
            if (!self || token.isCancelled())
                co_return;
            ((*self).*step)();
        }
    }
};

// The clocks a capture's owner left unset (all but the tests) run on the
// system's continuous clock.
template <typename Dependencies>
void useSystemClocksWhereUnset(Dependencies& dependencies)
{
    if (!dependencies.healthClock)
        dependencies.healthClock = &SystemClock::continuous();
    if (!dependencies.now)
        dependencies.now = [] { return SystemClock::continuous().now(); };
    if (!dependencies.recoveryClock)
        dependencies.recoveryClock = &SystemClock::continuous();
}

} // namespace orvane
