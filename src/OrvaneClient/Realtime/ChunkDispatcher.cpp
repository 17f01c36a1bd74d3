/*
 * Passes chunks to the transport under one recording's id, keeping a count that rises with each
 * send and falls with each noted answer.
 */
#include "OrvaneClient/Realtime/ChunkDispatcher.h"

#include "OrvaneClient/Realtime/AudioChunkTransport.h"
#include "OrvaneClient/Storage/QueuedChunk.h"

#include <algorithm>

namespace orvane {

ChunkDispatcher::ChunkDispatcher(QString recordingID, std::shared_ptr<AudioChunkTransport> transport)
    : m_recordingID(std::move(recordingID)),
      m_transport(std::move(transport))
{
}

bool ChunkDispatcher::isConnected() const
{
    return m_transport->isConnected();
}

void ChunkDispatcher::send(std::int64_t chunkNumber, std::int64_t segmentNumber, std::int64_t durationMs, const QString& mimeType,
                           const QByteArray& audio)
{
    m_transport->emitChunk(m_recordingID, chunkNumber, segmentNumber, durationMs, mimeType, audio);
    m_awaitedAnswers += 1;
}

void ChunkDispatcher::send(const QueuedChunk& chunk)
{
    send(chunk.chunkNumber, chunk.segmentNumber, chunk.durationMs, chunk.mimeType, chunk.audio);
}

void ChunkDispatcher::noteAnswered()
{
    // Late answers can still arrive after the count was reset. Below zero, at -1, the next send
    // would only bring it to 0 and seem to await nothing.
    m_awaitedAnswers = std::max<std::int64_t>(0, m_awaitedAnswers - 1);
}

} // namespace orvane
