/*
 * Decides which commands a socket carries out after each input, from the last token, the count of
 * refusals in a row and the offline flags. handshakeRefused puts the current count into the retry
 * it schedules, and retry yields a connect only while that number still equals the count, so a
 * timer left from before a successful connect has no effect.
 */
#include "OrvaneClient/Realtime/SocketConnectPolicy.h"

#include <algorithm>
#include <cmath>

namespace orvane {

double SocketConnectPolicy::retryDelay(std::int64_t refusal)
{
    // The clamp bounds the exponent before the cast to int. Refusal 1 gives 1 s, refusal 5 gives
    // 16 s, and refusal 6 gives 32 s, cut to 30.
    const std::int64_t exponent = std::clamp<std::int64_t>(refusal - 1, 0, 30);
    return std::min(std::ldexp(1.0, int(exponent)), maxRetryDelay);
}

SocketConnectPolicy::Commands SocketConnectPolicy::connect(const QString& newToken)
{
    token = newToken;
    refusals = 0;
    if (offline)
        return {Command::report(QStringLiteral("simulated-offline"))};
    return {Command::connect(newToken)};
}

SocketConnectPolicy::Commands SocketConnectPolicy::simulatedOfflineChanged(bool to, bool socketActive)
{
    if (to) {
        offline = true;
        wasForcedOff = socketActive;
        if (socketActive)
            return {Command::leaveNamespace(), Command::closeTransport()};
        return {};
    }
    const bool forced = wasForcedOff;
    offline = false;
    wasForcedOff = false;
    if (forced && ownsReconnect && token) {
        refusals = 0;
        return {Command::connect(*token)};
    }
    return {};
}

SocketConnectPolicy::Commands SocketConnectPolicy::handshakeRefused()
{
    if (offline)
        return {Command::leaveNamespace(), Command::closeTransport()};
    refusals += 1;
    Commands commands{Command::leaveNamespace(), Command::closeTransport()};
    // A live recording's socket keeps trying however often it is refused:
    // a refusal is answered with a fresh token at the next attempt.
    if (ownsReconnect && token)
        commands.push_back(Command::scheduleRetry(retryDelay(refusals), refusals));
    return commands;
}

SocketConnectPolicy::Commands SocketConnectPolicy::retry(std::int64_t attempt)
{
    if (!offline && attempt == refusals && token)
        return {Command::connect(*token)};
    return {};
}

SocketConnectPolicy::Commands SocketConnectPolicy::didConnect()
{
    refusals = 0;
    return {};
}

} // namespace orvane
