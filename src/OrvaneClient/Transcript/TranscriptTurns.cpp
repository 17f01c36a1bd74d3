/*
 * Groups segments into speaker turns and finds a turn by segment id or by time. turnIDAt relies on
 * turns in ascending start time, which build gives only if its segments came that way.
 */
#include "OrvaneClient/Transcript/TranscriptTurns.h"

namespace orvane {

QList<TranscriptTurn> TranscriptTurns::build(const QList<TranscriptSegment>& segments)
{
    QList<TranscriptTurn> turns;
    for (const TranscriptSegment& segment : segments) {
        // Two segments without a speaker compare equal and share a turn. Speakers A, A, B, A make
        // three turns.
        if (!turns.isEmpty() && turns.last().speaker == segment.speaker) {
            turns.last().segments.append(segment);
            continue;
        }
        turns.append(TranscriptTurn{segment.id, segment.speaker, segment.startTimeMs, {segment}});
    }
    return turns;
}

std::optional<QString> TranscriptTurns::turnIDContaining(const QString& segmentID, const QList<TranscriptTurn>& turns)
{
    for (const TranscriptTurn& turn : turns)
        for (const TranscriptSegment& segment : turn.segments)
            if (segment.id == segmentID)
                return turn.id;
    return std::nullopt;
}

std::optional<QString> TranscriptTurns::turnIDAt(double seconds, const QList<TranscriptTurn>& turns)
{
    // Searching from the end finds the latest turn already begun: with starts at 0 and 5000 ms,
    // 4.9 s gives the first and 5.0 s the second. A time before the first start gives none.
    for (auto turn = turns.crbegin(); turn != turns.crend(); ++turn)
        if (static_cast<double>(turn->startTimeMs) / 1000.0 <= seconds)
            return turn->id;
    return std::nullopt;
}

} // namespace orvane
