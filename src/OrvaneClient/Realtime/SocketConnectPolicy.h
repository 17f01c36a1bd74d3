#pragma once

#include <QString>

#include <cstdint>
#include <optional>
#include <variant>
#include <vector>

namespace orvane {

// When a realtime socket may talk to the network: answers each input of the
// socket (connect request, simulated offline on or off, refused handshake,
// retry due, successful connect) with the commands the socket carries out.
// A plain value; it holds no connection and calls nothing.
//
// A socket that reconnects by itself (the live recording's) never gives up
// on a refused handshake: it retries after min(2^(n-1), 30) s for the n-th
// refusal in a row, for as long as it lives. The token of a command is the
// last one known; a socket with a token source asks it for a valid token
// before each attempt (OrvaneSocket), so a retry never repeats a refused or
// expired token.
struct SocketConnectPolicy {
    struct Command {
        enum class Kind { connect, report, scheduleRetry, leaveNamespace, closeTransport };

        Kind kind = Kind::connect;
        // connect: the token; report: the text.
        QString text;
        // scheduleRetry: delay in seconds and the attempt.
        double delaySeconds = 0;
        std::int64_t attempt = 0;

        static Command connect(QString token) { return {Kind::connect, std::move(token), 0, 0}; }
        static Command report(QString text) { return {Kind::report, std::move(text), 0, 0}; }
        static Command scheduleRetry(double delay, std::int64_t attempt) { return {Kind::scheduleRetry, {}, delay, attempt}; }
        static Command leaveNamespace() { return {Kind::leaveNamespace, {}, 0, 0}; }
        static Command closeTransport() { return {Kind::closeTransport, {}, 0, 0}; }

        friend bool operator==(const Command&, const Command&) = default;
    };
    using Commands = std::vector<Command>;

    // min(2^(n-1), 30) seconds before the retry of the n-th refusal.
    static double retryDelay(std::int64_t refusal);
    static constexpr double maxRetryDelay = 30;

    bool ownsReconnect = false;
    bool offline = false;
    bool wasForcedOff = false;
    std::optional<QString> token;
    std::int64_t refusals = 0;

    Commands connect(const QString& newToken);
    Commands simulatedOfflineChanged(bool to, bool socketActive);
    Commands handshakeRefused();
    Commands retry(std::int64_t attempt);
    Commands didConnect();

    friend bool operator==(const SocketConnectPolicy&, const SocketConnectPolicy&) = default;
};

} // namespace orvane
