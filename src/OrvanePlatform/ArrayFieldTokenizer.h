#pragma once

#include <QString>
#include <QStringList>

namespace orvane {

// How the text typed into a list field becomes its list of texts.
struct ArrayFieldTokenizer {
    // Comma, semicolon, line feed and tab; not carriage return, not space.
    static const QString& separators();

    // Split at every separator, trimmed, empty pieces dropped, repeats kept.
    static QStringList tokens(const QString& text);
    // The trimmed candidates that are neither empty nor already present (the
    // present texts compared as they are), first occurrences in order.
    static QStringList uniqueTokens(const QStringList& candidates, const QStringList& excluding);
};

} // namespace orvane
