/*
 * Resolves a citation reference in a note to something that can be shown. quote is the whole path:
 * meta picks the metadata entry, sourceLabel writes its caption, and segment looks for the
 * transcript passage its times touch. A reference without metadata gives no quote, while one whose
 * passage is not found still gives the caption and the entry's speaker.
 */
#include "OrvaneClient/Wire/CitationResolution.h"

#include <algorithm>

#include <QCoreApplication>

namespace orvane {

namespace {

// Gives the text that refType is compared with, which for chunk is "chunk_id" and not the enum's
// own name.
QString metadataType(NoteCitations::Ref::Kind kind)
{
    switch (kind) {
    case NoteCitations::Ref::Kind::seg:
        return QStringLiteral("seg");
    case NoteCitations::Ref::Kind::page:
        return QStringLiteral("page");
    case NoteCitations::Ref::Kind::chunk:
        return QStringLiteral("chunk_id");
    }
    return QString();
}

// Minutes do not wrap at the hour: 3,725,000 ms reads 62:05.
QString clockText(qint64 ms)
{
    return QStringLiteral("%1:%2").arg(QString::number(ms / 60000).rightJustified(2, QLatin1Char('0')),
                                       QString::number((ms / 1000) % 60).rightJustified(2, QLatin1Char('0')));
}

} // namespace

std::optional<NoteCitationMeta> CitationResolution::meta(const NoteCitations::Ref& ref, const QList<NoteCitationMeta>& metadata)
{
    const QString type = metadataType(ref.kind);
    for (const NoteCitationMeta& entry : metadata) {
        if (entry.refType != type || entry.refValue != ref.value)
            continue;
        // A reference that names a src passes over entries with another one. Without a src, the
        // first entry of the right type and value is taken.
        if (!ref.src || entry.src == ref.src)
            return entry;
    }
    return std::nullopt;
}

bool CitationResolution::isResolvable(const NoteCitations::Ref& ref, const QList<NoteCitationMeta>& metadata)
{
    return meta(ref, metadata).has_value();
}

std::optional<TranscriptSegment> CitationResolution::segment(const NoteCitationMeta& entry,
                                                             const std::optional<QList<TranscriptSegment>>& segments)
{
    if (!segments || !entry.timestampStartMs || !entry.timestampEndMs)
        return std::nullopt;
    const qint64 start = *entry.timestampStartMs;
    // Widens an empty or reversed range to 1 ms, so a citation from 5000 to 5000 becomes 5000 to
    // 5001 and can still overlap a segment.
    const qint64 end = std::max(start + 1, *entry.timestampEndMs);
    for (const TranscriptSegment& s : *segments) {
        // Ends are exclusive: a citation starting at 5000 misses a segment of 4000 to 5000 and
        // hits one of 5000 to 6000. The first overlap in list order wins, however small, so 4900
        // to 9000 gives the 4000 to 5000 segment.
        if (s.startTimeMs < end && start < s.endTimeMs)
            return s;
    }
    return std::nullopt;
}

QString CitationResolution::sourceLabel(const NoteCitationMeta& entry)
{
    if (entry.sourceType == QLatin1String("transcript")) {
        QString label = QCoreApplication::translate("CitationResolution", "Transkripsjon");
        // Times of 65,000 and 130,000 ms add "01:05 – 02:10". An end without a start is not shown.
        if (entry.timestampStartMs) {
            label += QLatin1Char(' ') + clockText(*entry.timestampStartMs);
            if (entry.timestampEndMs)
                label += QStringLiteral(" \u2013 ") + clockText(*entry.timestampEndMs);
        }
        return label;
    }
    if (entry.sourceType == QLatin1String("pdf")) {
        // Before translation the results are "PDF" without a page, "PDF s. 3" with one, and "s. 3
        // i a.pdf" when the filename is known too. A filename without a page is left out.
        if (!entry.pageNumber)
            return QStringLiteral("PDF");
        const QString page = QCoreApplication::translate("CitationResolution", "s. %1").arg(*entry.pageNumber);
        if (entry.filename)
            return QCoreApplication::translate("CitationResolution", "%1 i %2").arg(page, *entry.filename);
        return QStringLiteral("PDF ") + page;
    }
    // Other source types are shown by their raw text, untranslated.
    return entry.sourceType;
}

std::optional<CitationResolution::Quote> CitationResolution::quote(const NoteCitations::Ref& ref,
                                                                   const QList<NoteCitationMeta>& metadata,
                                                                   const std::optional<QList<TranscriptSegment>>& segments)
{
    const auto entry = meta(ref, metadata);
    if (!entry)
        return std::nullopt;
    Quote q;
    q.sourceLabel = sourceLabel(*entry);
    q.timestampStartMs = entry->timestampStartMs;
    if (const auto found = segment(*entry, segments)) {
        q.quoteText = found->text;
        q.segmentID = found->id;
        // The segment's own speaker goes first, and the entry's fills in when the segment has
        // none.
        q.speaker = found->speaker ? found->speaker : entry->speaker;
    } else {
        q.speaker = entry->speaker;
    }
    return q;
}

} // namespace orvane
