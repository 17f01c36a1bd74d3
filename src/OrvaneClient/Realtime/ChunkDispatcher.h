#pragma once

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <memory>

namespace orvane {

class AudioChunkTransport;
struct QueuedChunk;

// Hands one recording's chunks to the realtime transport and counts the
// answers still due for them. The count is only a hint of whether more acks
// are on their way: it may run short, never matters for what is deleted, and
// starts again at every replay.
class ChunkDispatcher {
public:
    ChunkDispatcher(QString recordingID, std::shared_ptr<AudioChunkTransport> transport);

    bool isConnected() const;
    void send(std::int64_t chunkNumber, std::int64_t segmentNumber, std::int64_t durationMs, const QString& mimeType,
              const QByteArray& audio);
    void send(const QueuedChunk& chunk);
    void noteAnswered();
    // Answers to what went out before are not counted on any more.
    void forgetAwaitedAnswers() { m_awaitedAnswers = 0; }
    bool awaitsAnswers() const { return m_awaitedAnswers > 0; }

private:
    QString m_recordingID;
    std::shared_ptr<AudioChunkTransport> m_transport;
    std::int64_t m_awaitedAnswers = 0;
};

} // namespace orvane
