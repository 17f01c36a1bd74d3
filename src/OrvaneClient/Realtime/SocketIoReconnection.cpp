/*
 * Tracks whether a reconnection is under way, counts its attempts and computes the randomised wait
 * before each. succeeded() resets the count, while cancel() leaves it, so next() goes on counting
 * after a cancel.
 */
#include "OrvaneClient/Realtime/SocketIoReconnection.h"

#include <QRandomGenerator>

#include <algorithm>
#include <chrono>
#include <utility>

namespace orvane {

namespace {
using namespace std::chrono_literals;

// 1 s doubling up to 5 s, each delay spread by ±50 % so many clients do not
// return in step.
constexpr auto reconnectBase = 1000ms;
constexpr auto reconnectMax = 5000ms;
constexpr double reconnectSpread = 0.5;
} // namespace

bool SocketIoReconnection::begin()
{
    return !std::exchange(m_underWay, true);
}

void SocketIoReconnection::cancel()
{
    m_alarm.reset();
    m_underWay = false;
}

void SocketIoReconnection::succeeded()
{
    m_underWay = false;
    m_attempt = 0;
}

SocketIoReconnection::Attempt SocketIoReconnection::next()
{
    ++m_attempt;
    // Attempts 1, 2, 3 and 4 give 1, 2, 4 and 5 s; limiting the shift keeps the multiplier at 256
    // or less.
    const int shift = std::min(m_attempt - 1, 8);
    auto delay = std::min<Clock::duration>(reconnectBase * (1 << shift), reconnectMax);
    const double spread = (QRandomGenerator::global()->generateDouble() * 2.0 - 1.0) * reconnectSpread;
    // The spread comes after the cap, so 5 s can become 2.5 to 7.5 s.
    delay += std::chrono::duration_cast<Clock::duration>(delay * spread);
    return {m_attempt, delay};
}

void SocketIoReconnection::arm(Clock::duration delay, std::function<void()> ring)
{
    m_alarm = m_clock.arm(m_clock.now() + delay, std::move(ring));
}

} // namespace orvane
