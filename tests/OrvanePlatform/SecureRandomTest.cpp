#include "OrvanePlatform/SecureRandom.h"

#include <gtest/gtest.h>

#include <array>
#include <set>

using namespace orvane;

TEST(SecureRandom, ReturnsExactlyTheBytesAskedFor)
{
    for (const qsizetype count : std::array<qsizetype, 6>{0, 1, 16, 32, 257, 1 << 20}) {
        SCOPED_TRACE(count);
        EXPECT_EQ(SecureRandom::bytes(count).size(), count);
    }
    EXPECT_TRUE(SecureRandom::bytes(-1).isEmpty());
}

TEST(SecureRandom, DrawsDoNotRepeat)
{
    std::set<QByteArray> draws;
    for (int i = 0; i < 64; ++i)
        draws.insert(SecureRandom::bytes(16));
    EXPECT_EQ(draws.size(), 64u);

    // Every byte value turns up in a large draw; a stuck or zero-filled
    // buffer would not.
    const QByteArray large = SecureRandom::bytes(1 << 16);
    std::set<char> seen(large.begin(), large.end());
    EXPECT_EQ(seen.size(), 256u);
}
