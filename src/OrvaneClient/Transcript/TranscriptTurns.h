#pragma once

#include "OrvaneClient/Transcript/TranscriptTurn.h"

namespace orvane {

struct TranscriptTurns {
    // Segments in transcript order; they are not sorted here.
    static QList<TranscriptTurn> build(const QList<TranscriptSegment>& segments);
    static std::optional<QString> turnIDContaining(const QString& segmentID, const QList<TranscriptTurn>& turns);
    static std::optional<QString> turnIDAt(double seconds, const QList<TranscriptTurn>& turns);
};

} // namespace orvane
