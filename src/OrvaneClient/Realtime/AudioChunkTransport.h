#pragma once

#include <QByteArray>
#include <QString>

#include <cstdint>

namespace orvane {

// The chunk-sending side of the realtime socket: one "audio_chunk" event per
// call, returning at once; failures are not reported.
class AudioChunkTransport {
public:
    virtual ~AudioChunkTransport() = default;
    virtual bool isConnected() const = 0;
    virtual void emitChunk(const QString& recordingID, std::int64_t chunkNumber, std::int64_t segmentNumber,
                           std::int64_t durationMs, const QString& mimeType, const QByteArray& audio) = 0;
};

} // namespace orvane
