#pragma once

#include "OrvaneClient/Notes/NoteCitations.h"
#include "OrvaneClient/Wire/NoteCitationMeta.h"
#include "OrvaneClient/Wire/TranscriptSegment.h"

#include <QList>
#include <QString>

#include <optional>

namespace orvane {

// From a citation in a note's markup to the passage it quotes.
struct CitationResolution {
    struct Quote {
        QString sourceLabel;
        std::optional<QString> speaker;
        std::optional<QString> quoteText;
        std::optional<QString> segmentID;
        std::optional<qint64> timestampStartMs;

        friend bool operator==(const Quote&, const Quote&) = default;
    };

    // The first entry of matching type and value (and, when the reference
    // names a source, that very source).
    static std::optional<NoteCitationMeta> meta(const NoteCitations::Ref& ref, const QList<NoteCitationMeta>& metadata);
    static bool isResolvable(const NoteCitations::Ref& ref, const QList<NoteCitationMeta>& metadata);
    static std::optional<Quote> quote(const NoteCitations::Ref& ref, const QList<NoteCitationMeta>& metadata,
                                      const std::optional<QList<TranscriptSegment>>& segments);

    // The first segment overlapping the entry's stretch (at least 1 ms long).
    static std::optional<TranscriptSegment> segment(const NoteCitationMeta& entry,
                                                    const std::optional<QList<TranscriptSegment>>& segments);
    static QString sourceLabel(const NoteCitationMeta& entry);
};

} // namespace orvane
