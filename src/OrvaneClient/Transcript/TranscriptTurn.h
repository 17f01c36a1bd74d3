#pragma once

#include "OrvaneClient/Wire/TranscriptSegment.h"

#include <QList>
#include <QString>

#include <optional>

namespace orvane {

// A maximal run of consecutive segments by one speaker.
struct TranscriptTurn {
    QString id;
    std::optional<QString> speaker;
    qint64 startTimeMs = 0;
    QList<TranscriptSegment> segments;

    friend bool operator==(const TranscriptTurn&, const TranscriptTurn&) = default;
};

} // namespace orvane
