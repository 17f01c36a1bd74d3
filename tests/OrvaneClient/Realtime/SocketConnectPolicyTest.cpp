/*
 * Checks SocketConnectPolicy as a plain state machine, with no socket and no timer. Each input is
 * a method call that updates public fields such as token, refusals and offline and returns the
 * commands to carry out, which the tests compare as whole lists. A retry that comes due is played
 * by calling retry with the number its scheduleRetry command carried. One test follows the delays
 * through forty refusals; the other runs a table of start states, one input each.
 */
#include "OrvaneClient/Realtime/SocketConnectPolicy.h"

#include <gtest/gtest.h>

#include <array>

using namespace Qt::StringLiterals;

using namespace orvane;
using Command = SocketConnectPolicy::Command;
using Commands = SocketConnectPolicy::Commands;

namespace {
// Retrying after a refusal depends on ownsReconnect, so the start states build on this one, and
// the cases about staying down switch it off again.
SocketConnectPolicy reconnecting()
{
    SocketConnectPolicy policy;
    policy.ownsReconnect = true;
    return policy;
}
// The lists compare in order, so this also fixes the sequence: the namespace is left while the
// transport is still there, and only then is the transport closed.
const Commands leaveAndClose{Command::leaveNamespace(), Command::closeTransport()};
} // namespace

// A live recording's socket never gives up while the network is up: six
// retries with the same expired token, then silence for the rest of the
// recording, was the fault. The delays double up to 30 s and stay there.
TEST(SocketConnectPolicy, RefusalsRetryAtDoublingDelaysCappedAtThirtySecondsWithoutEnd)
{
    auto policy = reconnecting();
    EXPECT_EQ(policy.connect(u"tok"_s), Commands{Command::connect(u"tok"_s)});
    // The sixth doubling step would be 32 and is cut to 30.
    const std::array<double, 6> delays{1, 2, 4, 8, 16, 30};
    for (int n = 1; n <= 40; ++n) {
        SCOPED_TRACE(n);
        Commands expected = leaveAndClose;
        // The second argument is the refusal count, which doubles as the retry's identity. Refusal
        // 3 gives a delay of 4 s with number 3; refusal 7 and later ones give 30 s with their own
        // number.
        expected.push_back(Command::scheduleRetry(n <= 6 ? delays[size_t(n - 1)] : 30.0, n));
        EXPECT_EQ(policy.handshakeRefused(), expected);
        // The number matches the current count, so the retry connects with the stored token. It
        // must leave the count alone: were it reset here, the next refusal would ask for 1 s
        // again.
        EXPECT_EQ(policy.retry(n), Commands{Command::connect(u"tok"_s)});
    }
    EXPECT_EQ(policy.refusals, 40);
    // Doubling a million times goes far beyond the range of a double, so the cap has to hold for
    // counts whose uncapped delay cannot be represented.
    EXPECT_EQ(SocketConnectPolicy::retryDelay(1'000'000), 30.0);
    // A successful connect starts the count over.
    EXPECT_EQ(policy.didConnect(), Commands{});
    Commands first = leaveAndClose;
    first.push_back(Command::scheduleRetry(1, 1));
    EXPECT_EQ(policy.handshakeRefused(), first);
}

TEST(SocketConnectPolicy, DecidesEveryInputAsTheStateTableSays)
{
    struct Case {
        const char* label;
        SocketConnectPolicy start;
        // Takes the policy by reference, so an input may make several calls. Only the commands of
        // the last one are returned and compared.
        std::function<Commands(SocketConnectPolicy&)> input;
        Commands expected;
        std::function<void(const SocketConnectPolicy&)> check;
    };
    const auto none = [](const SocketConnectPolicy&) {};
    SocketConnectPolicy offline = reconnecting();
    offline.offline = true;
    SocketConnectPolicy withToken = reconnecting();
    withToken.token = u"tok"_s;
    // The state left behind when going offline closed an active connection. The three refusals are
    // there so that the reset to 0 on coming back can be seen.
    SocketConnectPolicy forcedOff = withToken;
    forcedOff.offline = true;
    forcedOff.wasForcedOff = true;
    forcedOff.refusals = 3;
    SocketConnectPolicy notReconnecting = withToken;
    notReconnecting.ownsReconnect = false;
    SocketConnectPolicy forcedOffNoReconnect = forcedOff;
    forcedOffNoReconnect.ownsReconnect = false;
    // Offline without having been forced off. With refusals at 2, retry(2) carries the current
    // number, so being offline is the only thing that can stop it.
    SocketConnectPolicy offlineWithToken = withToken;
    offlineWithToken.offline = true;
    offlineWithToken.refusals = 2;
    SocketConnectPolicy threeRefusals = withToken;
    threeRefusals.refusals = 3;

    const std::array cases{
        Case{"connect while offline reports and keeps the token",
             offline,
             [](auto& p) { return p.connect(u"t2"_s); },
             {Command::report(u"simulated-offline"_s)},
             [](const auto& p) { EXPECT_EQ(p.token, std::optional<QString>(u"t2"_s)); }},
        Case{"offline on while active forces the connection off", withToken,
             [](auto& p) { return p.simulatedOfflineChanged(true, true); }, leaveAndClose,
             [](const auto& p) { EXPECT_TRUE(p.wasForcedOff); }},
        Case{"offline on while idle does nothing",
             withToken,
             [](auto& p) { return p.simulatedOfflineChanged(true, false); },
             {},
             [](const auto& p) {
                 // The flag is set only if there was a connection to force off; an idle policy
                 // just notes that it is offline, so coming back later connects nothing.
                 EXPECT_FALSE(p.wasForcedOff);
                 EXPECT_TRUE(p.offline);
             }},
        Case{"offline off after forcing off reconnects with the token",
             forcedOff,
             [](auto& p) { return p.simulatedOfflineChanged(false, false); },
             {Command::connect(u"tok"_s)},
             [](const auto& p) {
                 EXPECT_EQ(p.refusals, 0);
                 EXPECT_FALSE(p.offline);
             }},
        Case{"offline off stays down without own reconnection",
             forcedOffNoReconnect,
             [](auto& p) { return p.simulatedOfflineChanged(false, false); },
             {},
             none},
        Case{"offline off without forcing off connects nothing",
             offline,
             [](auto& p) {
                 // Its report command is discarded here. The call is needed to store a token, so
                 // that the empty result comes from wasForcedOff being false and not from having
                 // nothing to connect with.
                 p.connect(u"t"_s);
                 return p.simulatedOfflineChanged(false, false);
             },
             {},
             none},
        Case{"refusal without own reconnection never retries", notReconnecting, [](auto& p) { return p.handshakeRefused(); },
             leaveAndClose, [](const auto& p) { EXPECT_EQ(p.refusals, 1); }},
        Case{"refusal without a token never retries", reconnecting(), [](auto& p) { return p.handshakeRefused(); }, leaveAndClose,
             none},
        Case{"refusal while offline is not counted", offlineWithToken, [](auto& p) { return p.handshakeRefused(); },
             leaveAndClose, [](const auto& p) { EXPECT_EQ(p.refusals, 2); }},
        Case{"a retry overtaken by a newer refusal does nothing",
             threeRefusals,
             [](auto& p) {
                 // Raises the count from 3 to 4, so the retry numbered 3 is out of date and must
                 // not open a second connection beside the one numbered 4.
                 p.handshakeRefused();
                 return p.retry(3);
             },
             {},
             none},
        Case{"a retry after a new connect request does nothing",
             threeRefusals,
             [](auto& p) {
                 // The token is the same as before, so what makes retry 3 stale is the connect
                 // request itself, not a changed token.
                 p.connect(u"tok"_s);
                 return p.retry(3);
             },
             {},
             none},
        Case{"a current retry while offline does nothing", offlineWithToken, [](auto& p) { return p.retry(2); }, {}, none},
        Case{"a current retry connects without resetting the count",
             threeRefusals,
             [](auto& p) { return p.retry(3); },
             {Command::connect(u"tok"_s)},
             [](const auto& p) { EXPECT_EQ(p.refusals, 3); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // Works on a copy, because several cases share a start state and the input changes it.
        SocketConnectPolicy policy = c.start;
        EXPECT_EQ(c.input(policy), c.expected);
        c.check(policy);
    }
}
