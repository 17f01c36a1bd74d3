#pragma once

#include <QByteArray>
#include <QString>

#include <cstdint>

namespace orvane {

// Where the segment pump hands each numbered chunk. Synchronous; reports nothing.
class AudioChunkEmitting {
public:
    virtual ~AudioChunkEmitting() = default;
    virtual void emitChunk(const QString& recordingID, std::int64_t chunkNumber, std::int64_t segmentNumber,
                           std::int64_t durationMs, const QByteArray& audio) = 0;
};

} // namespace orvane
