#pragma once

#include <QByteArray>

#include <cstdint>

namespace orvane::test {

// The 8 KB of chunk `number` that the queue writer stores and a test builds
// again to compare.
inline QByteArray queueWriterAudio(std::int64_t number)
{
    QByteArray bytes(8192, Qt::Uninitialized);
    for (qsizetype i = 0; i < bytes.size(); ++i)
        bytes[i] = char((i * 13 + number * 101) & 0xff);
    return bytes;
}

} // namespace orvane::test
