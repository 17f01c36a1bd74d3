#pragma once

#include "OrvaneClient/Wire/TranscriptSegment.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace orvane {

// One ordered speaker list gives every speaker its letter and palette slot,
// so a label is named and coloured alike wherever it appears.
struct SpeakerIdentity {
    static QStringList orderedSpeakers(const QList<TranscriptSegment>& segments);
    static std::optional<int> colorIndex(const std::optional<QString>& speaker, const QStringList& ordered);
    static QString displayName(const QString& speaker, const QStringList& ordered);
    // Spreadsheet-column letters: 0 → "A", 25 → "Z", 26 → "AA".
    static QString letterLabel(qsizetype index);
};

} // namespace orvane
