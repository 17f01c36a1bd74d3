#pragma once

#include "OrvaneClient/Realtime/AudioChunkEmitting.h"
#include "OrvaneClient/Realtime/SegmentTracker.h"

#include <QByteArray>
#include <QSet>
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
    QSet<std::int64_t> m_segmentsWithHeader;
    bool m_paused = false;
};

} // namespace orvane
