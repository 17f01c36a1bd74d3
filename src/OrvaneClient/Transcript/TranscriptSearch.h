#pragma once

#include "OrvaneClient/Transcript/TranscriptTurn.h"

#include <QLocale>
#include <QStringList>

#include <utility>

namespace orvane {

// Finds segments holding a query the way the user's language compares
// letters: case and accents do not count, but letters the language treats as
// its own (Norwegian æ, ø, å) stay distinct from their look-alikes.
struct TranscriptSearch {
    static QStringList matches(const QList<TranscriptSegment>& segments, const QString& query, const QLocale& locale = QLocale());
    static QStringList matchingTurns(const QList<TranscriptTurn>& turns, const QString& query, const QLocale& locale = QLocale());
    // Where the trimmed query occurs in text, left to right without overlap,
    // ignoring case and accents by no particular language: (start, length).
    static QList<std::pair<qsizetype, qsizetype>> occurrences(const QString& text, const QString& query);
};

} // namespace orvane
