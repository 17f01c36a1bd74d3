#pragma once

#include <QString>

#include <cstdint>

namespace orvane {

// "1 chunk", "3 chunks": how the durable sender's log lines count.
struct ChunkCountText {
    static QString plural(std::int64_t n, const char* word)
    {
        return QString::number(n) + QLatin1Char(' ') + QString::fromLatin1(word) + (n == 1 ? QString() : QStringLiteral("s"));
    }
};

} // namespace orvane
