/*
 * Checks Channel, a queue that is filled with send() and emptied by awaiting next(). Copies of a
 * channel share one queue, so a producer and a consumer can hold their own. finish() refuses
 * further sends but lets the buffered values out first, after which next() answers with an empty
 * optional. The tests cover order, the dropping policy, the thread a consumer resumes on, and
 * cancellation.
 */
#include "OrvanePlatform/Channel.h"

#include "support/RunTask.h"

#include <QCoreApplication>
#include <QThread>

#include <gtest/gtest.h>

#include <array>
#include <thread>
#include <vector>

using namespace orvane;

namespace {

// Reads until next() gives an empty optional, so it completes only once the channel is finished.
// The channel is taken by value so that the coroutine's frame holds its own copy.
QCoro::Task<std::vector<int>> drain(Channel<int> channel)
{
    std::vector<int> values;
    while (auto value = co_await channel.next())
        values.push_back(*value);
    co_return values;
}

} // namespace

TEST(Channel, BuffersSendsMadeBeforeAnyoneAwaits)
{
    Channel<int> channel;
    for (int i = 1; i <= 5; ++i)
        EXPECT_TRUE(channel.send(i));
    channel.finish();
    EXPECT_EQ(orvane::test::runTask(drain(channel)), (std::vector<int>{1, 2, 3, 4, 5}));
    EXPECT_EQ(channel.droppedCount(), 0u);
}

TEST(Channel, KeepNewestDropsTheOldestAndCountsTheDrops)
{
    struct Case {
        std::size_t limit;
        int sent;
        std::vector<int> kept;
        std::uint64_t dropped;
    };
    // With limit 3 and 7 values sent, 5, 6 and 7 stay and 7 - 3 = 4 are dropped. Limit 0 acts as
    // limit 1, so of two values the second stays.
    const std::array cases{
        Case{3, 2, {1, 2}, 0}, Case{3, 3, {1, 2, 3}, 0}, Case{3, 7, {5, 6, 7}, 4},
        Case{1, 4, {4}, 3},    Case{0, 2, {2}, 1}, // a limit below one keeps one
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "limit " << c.limit << ", sent " << c.sent);
        Channel<int> channel(ChannelPolicy::keepNewest(c.limit));
        for (int i = 1; i <= c.sent; ++i)
            channel.send(i);
        EXPECT_EQ(channel.droppedCount(), c.dropped);
        channel.finish();
        EXPECT_EQ(orvane::test::runTask(drain(channel)), c.kept);
    }
}

TEST(Channel, FedFromAnotherThreadDeliversOnTheMainThreadInOrder)
{
    constexpr int count = 2000;
    Channel<int> channel;
    QThread* const mainThread = QCoreApplication::instance()->thread();
    bool allOnMain = true;
    // A coroutine lambda reaches its captures through the closure, so consume must outlive the
    // task it returns.
    const auto consume = [&]() -> QCoro::Task<std::vector<int>> {
        std::vector<int> values;
        while (auto value = co_await channel.next()) {
            allOnMain = allOnMain && QThread::currentThread() == mainThread;
            values.push_back(*value);
        }
        co_return values;
    };
    // The task runs at once up to its first await, so the consumer is already waiting when the
    // producer starts.
    auto consumer = consume();
    std::thread producer([channel] {
        for (int i = 0; i < count; ++i)
            channel.send(i);
        channel.finish();
    });
    const std::vector<int> values = orvane::test::runTask(std::move(consumer));
    // A std::thread must be joined before it is destroyed. The consumer ended through finish(), so
    // little is left to wait for.
    producer.join();

    std::vector<int> expected(count);
    for (int i = 0; i < count; ++i)
        expected[std::size_t(i)] = i;
    EXPECT_EQ(values, expected);
    EXPECT_TRUE(allOnMain);
}

TEST(Channel, FinishEndsAWaitingNextAfterTheBufferDrains)
{
    Channel<int> channel;
    std::vector<std::optional<int>> received;
    const auto consume = [&]() -> QCoro::Task<void> {
        // Asks three times for one value: 7 comes first, then two empty answers, since a finished
        // channel keeps answering. The refused 8 does not turn up.
        for (int i = 0; i < 3; ++i)
            received.push_back(co_await channel.next());
    };
    auto consumer = consume();
    EXPECT_TRUE(received.empty());
    channel.send(7);
    channel.finish();
    EXPECT_FALSE(channel.send(8));
    EXPECT_TRUE(orvane::test::waitUntil([&] { return received.size() == 3; }));
    EXPECT_EQ(received, (std::vector<std::optional<int>>{7, std::nullopt, std::nullopt}));
}

TEST(Channel, SendResumesTheConsumerLaterNotInsideSend)
{
    Channel<int> channel;
    std::optional<int> received;
    const auto consume = [&]() -> QCoro::Task<void> { received = co_await channel.next(); };
    auto consumer = consume();
    channel.send(1);
    // Resuming inside send() would run the consumer's code in the middle of the sender's.
    EXPECT_FALSE(received.has_value());
    EXPECT_TRUE(orvane::test::waitUntil([&] { return received.has_value(); }));
    EXPECT_EQ(received, 1);
}

TEST(Channel, CancelledNextThrowsWhileABufferedValueIsStillDelivered)
{
    Channel<int> channel;
    CancellationToken token;
    auto waiting = channel.next(token);
    token.cancel();
    EXPECT_THROW(orvane::test::runTask(std::move(waiting)), CancelledError);

    // The token is still cancelled, yet a value that is already buffered wins over the
    // cancellation.
    channel.send(5);
    EXPECT_EQ(orvane::test::runTask(channel.next(token)), 5);
}

TEST(Channel, MovesValuesThatCannotBeCopied)
{
    Channel<std::unique_ptr<int>> channel;
    channel.send(std::make_unique<int>(42));
    const auto value = orvane::test::runTask(channel.next());
    // Tests the optional and then the pointer in it, as the next line dereferences both.
    ASSERT_TRUE(value && *value);
    EXPECT_EQ(**value, 42);
}
