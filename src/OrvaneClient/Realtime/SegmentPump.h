#pragma once

#include "OrvaneClient/Realtime/AudioChunkEmitting.h"
#include "OrvaneClient/Realtime/SegmentTracker.h"

#include <QByteArray>
#include <QHash>
#include <QString>

#include <cstdint>
#include <memory>
#include <optional>

namespace orvane {

// Turns the encoder's segments into numbered chunks for one recording. Chunk
// numbers run from 0 over the whole recording; the first chunk of each
// segment number carries the initialization segment in front.
class SegmentPump {
public:
    static constexpr std::int64_t chunkDurationMs = 1000;

    struct Input {
        enum class Kind { initialization, media };
        Kind kind = Kind::media;
        QByteArray bytes;

        static Input initialization(QByteArray bytes) { return {Kind::initialization, std::move(bytes)}; }
        static Input media(QByteArray bytes) { return {Kind::media, std::move(bytes)}; }
    };

    // Without a tracker the pump makes its own.
    SegmentPump(QString recordingID, std::shared_ptr<AudioChunkEmitting> emitter,
                std::shared_ptr<SegmentTracker> tracker = nullptr);

    // The chunk number emitted for this input, or nothing.
    std::optional<std::int64_t> handle(const Input& input);

    void pause();
    void resume();
    void clearPause();
    void advanceSegment(std::int64_t toAtLeast);
    void rewindSegment(std::int64_t to);
    // A chunk was sent again in another segment. When it carried the header
    // of its first segment it opens the new one with that header, so the
    // next chunk there goes without a second one.
    void chunkMoved(std::int64_t chunkNumber, std::int64_t fromSegment, std::int64_t ontoSegment);

    std::int64_t currentSegment() const { return m_tracker->currentSegment(); }
    std::int64_t chunkCount() const { return m_chunkCount; }
    std::int64_t totalBytesSent() const { return m_totalBytesSent; }
    const QString& recordingID() const { return m_recordingID; }
    const std::shared_ptr<SegmentTracker>& tracker() const { return m_tracker; }

private:
    std::int64_t m_chunkCount = 0;
    std::int64_t m_totalBytesSent = 0;
    QString m_recordingID;
    std::shared_ptr<AudioChunkEmitting> m_emitter;
    std::shared_ptr<SegmentTracker> m_tracker;
    std::optional<QByteArray> m_retainedInit;
    // Segment number -> the chunk that carried the header into it.
    QHash<std::int64_t, std::int64_t> m_headerChunks;
    bool m_paused = false;
};

} // namespace orvane
