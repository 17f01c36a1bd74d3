#pragma once

#include "OrvaneClient/Transcript/TranscriptTurn.h"

#include <QLocale>
#include <QStringList>

namespace orvane {

// Finds segments holding a query the way the user's language compares
// letters: case and accents do not count, but letters the language treats as
// its own (Norwegian æ, ø, å) stay distinct from their look-alikes.
struct TranscriptSearch {
    static QStringList matches(const QList<TranscriptSegment>& segments, const QString& query, const QLocale& locale = QLocale());
    static QStringList matchingTurns(const QList<TranscriptTurn>& turns, const QString& query, const QLocale& locale = QLocale());
};

} // namespace orvane
