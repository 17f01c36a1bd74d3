/*
 * Splits typed text into trimmed tokens and, as a separate step, filters a list down to the
 * entries not yet present. Splitting keeps repeats, so a caller that wants none passes the result
 * on to uniqueTokens().
 */
#include "OrvanePlatform/ArrayFieldTokenizer.h"

#include <QSet>

namespace orvane {

namespace {
// Unicode whitespace and line breaks, as the platform's whitespace-and-newline
// set counts them (QString::trimmed() knows only a few of them).
bool isWhitespaceOrNewline(QChar c)
{
    return c.isSpace() || c == QChar(0x0085) || c == QChar(0x2028) || c == QChar(0x2029);
}

QString trimmed(const QString& text)
{
    qsizetype start = 0;
    qsizetype end = text.size();
    while (start < end && isWhitespaceOrNewline(text[start]))
        ++start;
    while (end > start && isWhitespaceOrNewline(text[end - 1]))
        --end;
    // For text that is all whitespace the first loop has moved start up to end, so the result is
    // empty.
    return text.mid(start, end - start);
}
} // namespace

const QString& ArrayFieldTokenizer::separators()
{
    static const QString set = QStringLiteral(",;\n\t");
    return set;
}

QStringList ArrayFieldTokenizer::tokens(const QString& text)
{
    QStringList result;
    QString piece;
    auto flush = [&] {
        const QString token = trimmed(piece);
        if (!token.isEmpty())
            result << token;
        piece.clear();
    };
    for (const QChar c : text) {
        if (separators().contains(c))
            flush();
        else
            piece += c;
    }
    // The last piece has no separator after it and would be lost without this call. "a, b;;a"
    // gives "a", "b", "a": the empty piece between the semicolons is dropped.
    flush();
    return result;
}

QStringList ArrayFieldTokenizer::uniqueTokens(const QStringList& candidates, const QStringList& excluding)
{
    QSet<QString> seen(excluding.begin(), excluding.end());
    QStringList result;
    for (const QString& candidate : candidates) {
        const QString token = trimmed(candidate);
        if (token.isEmpty() || seen.contains(token))
            continue;
        // Adding the token here also removes repeats among the candidates: " x ", "x", "y" with
        // "y" excluded gives just "x".
        seen.insert(token);
        result << token;
    }
    return result;
}

} // namespace orvane
