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

    // Retries after refused handshakes stop after this many in a row.
    static constexpr std::int64_t maxRefusalRetries = 6;
    // min(2^(n-1), 30) seconds before the retry of the n-th refusal.
    static double retryDelay(std::int64_t refusal);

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
