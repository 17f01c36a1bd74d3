/*
 * Numbers media chunks and hands them to the emitter, putting the retained initialization bytes
 * before the first chunk sent in a segment. The tracker names the current segment, and
 * m_headerChunks records which chunk carried its header.
 */
#include "OrvaneClient/Realtime/SegmentPump.h"

namespace orvane {

SegmentPump::SegmentPump(QString recordingID, std::shared_ptr<AudioChunkEmitting> emitter,
                         std::shared_ptr<SegmentTracker> tracker)
    : m_recordingID(std::move(recordingID)),
      m_emitter(std::move(emitter)),
      m_tracker(tracker ? std::move(tracker) : std::make_shared<SegmentTracker>())
{
}

std::optional<std::int64_t> SegmentPump::handle(const Input& input)
{
    if (input.kind == Input::Kind::initialization) {
        // Kept even while paused, and sends nothing by itself.
        m_retainedInit = input.bytes;
        return std::nullopt;
    }
    // Media arriving during a pause is dropped without using a number: after chunk 4, the next one
    // sent is 5.
    if (m_paused)
        return std::nullopt;

    const std::int64_t segment = m_tracker->currentSegment();
    // Returning to an earlier segment adds no second header.
    const bool withHeader = m_retainedInit && !m_headerChunks.contains(segment);
    QByteArray assembled;
    if (withHeader) {
        assembled.reserve(m_retainedInit->size() + input.bytes.size());
        assembled.append(*m_retainedInit).append(input.bytes);
        m_headerChunks.insert(segment, m_chunkCount);
    }
    // Without a header the media bytes go on as they are, without a copy.
    const QByteArray& payload = withHeader ? assembled : input.bytes;
    const std::int64_t number = m_chunkCount;
    m_emitter->emitChunk(m_recordingID, number, segment, chunkDurationMs, payload);
    m_chunkCount += 1;
    // Includes the header: 100 header bytes and 900 media bytes add 1000.
    m_totalBytesSent += payload.size();
    return number;
}

void SegmentPump::pause()
{
    m_paused = true;
    m_tracker->pause();
}

void SegmentPump::resume()
{
    m_paused = false;
    m_tracker->resume();
}

void SegmentPump::clearPause()
{
    m_paused = false;
    m_tracker->clearPause();
}

void SegmentPump::advanceSegment(std::int64_t toAtLeast)
{
    m_tracker->advance(toAtLeast);
}

void SegmentPump::rewindSegment(std::int64_t to)
{
    m_tracker->rewind(to);
}

void SegmentPump::chunkMoved(std::int64_t chunkNumber, std::int64_t fromSegment, std::int64_t ontoSegment)
{
    const auto header = m_headerChunks.constFind(fromSegment);
    // If chunk 7 carried the header of segment 2 and moves onto segment 3, segment 3 counts as
    // having one, unless it already did.
    if (header != m_headerChunks.cend() && *header == chunkNumber && !m_headerChunks.contains(ontoSegment))
        m_headerChunks.insert(ontoSegment, chunkNumber);
}

} // namespace orvane
