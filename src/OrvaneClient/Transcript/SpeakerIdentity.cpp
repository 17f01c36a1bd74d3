/*
 * Derives a speaker's letter and colour from the position of the label in the list orderedSpeakers
 * builds by first appearance. colorIndex and displayName need that same list, or the two stop
 * agreeing.
 */
#include "OrvaneClient/Transcript/SpeakerIdentity.h"

#include <QCoreApplication>
#include <QSet>

using namespace Qt::StringLiterals;

namespace orvane {

QStringList SpeakerIdentity::orderedSpeakers(const QList<TranscriptSegment>& segments)
{
    QStringList ordered;
    QSet<QString> seen;
    for (const TranscriptSegment& segment : segments) {
        if (!segment.speaker || seen.contains(*segment.speaker))
            continue;
        seen.insert(*segment.speaker);
        ordered.append(*segment.speaker);
    }
    return ordered;
}

std::optional<int> SpeakerIdentity::colorIndex(const std::optional<QString>& speaker, const QStringList& ordered)
{
    if (!speaker)
        return std::nullopt;
    const qsizetype position = ordered.indexOf(*speaker);
    if (position < 0)
        return std::nullopt;
    // The low three bits give slots 0 to 7, so position 8 shares slot 0 with the first speaker.
    return static_cast<int>(position & 7);
}

QString SpeakerIdentity::displayName(const QString& speaker, const QStringList& ordered)
{
    const qsizetype position = ordered.indexOf(speaker);
    // A label outside the list is shown as it stands.
    if (position < 0)
        return speaker;
    return QCoreApplication::translate("SpeakerIdentity", "Taler %1").arg(letterLabel(position));
}

QString SpeakerIdentity::letterLabel(qsizetype index)
{
    QString label;
    // There is no zero digit, hence the n - 1. Index 27 starts at n = 28: 27 % 26 = 1 gives B,
    // then n = 1 puts A in front, making AB.
    for (qsizetype n = index + 1; n > 0; n = (n - 1) / 26)
        label.prepend(QChar(u'A' + static_cast<char16_t>((n - 1) % 26)));
    return label;
}

} // namespace orvane
