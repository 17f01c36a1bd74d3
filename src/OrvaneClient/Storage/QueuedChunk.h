#pragma once

#include <QByteArray>
#include <QString>

#include <cstdint>

namespace orvane {

// One stored chunk of a recording, as the queue hands it back for replay.
struct QueuedChunk {
    QString recordingID;
    std::int64_t segmentNumber = 0;
    std::int64_t chunkNumber = 0;
    std::int64_t durationMs = 0;
    QString mimeType;
    QByteArray audio;

    friend bool operator==(const QueuedChunk&, const QueuedChunk&) = default;
};

} // namespace orvane
