#pragma once

#include <QString>
#include <QStringView>

namespace orvane {

// Text rules shared by the wire types, matching the platform behaviour the
// back-end's clients agree on: full Unicode lower-casing, canonical
// equivalence for equality, and the two white-space sets used for trimming.
struct WireText {
    // Full Unicode lower-casing in the root locale (one character may become
    // several, as U+0130 does).
    static QString lowercased(const QString& text);
    // Each word's first letter in title case and the rest in lower case,
    // with words as Unicode word boundaries find them ("e-post" gives "E-Post").
    static QString capitalisedWords(const QString& text);

    // Canonically equivalent texts compare equal.
    static bool canonicallyEqual(const QString& a, const QString& b);
    // Plain text order: code point by code point after canonical composition,
    // case-sensitive (UTF-16 order would put U+10000 before U+E000).
    static bool codePointLess(const QString& a, const QString& b);

    // Space separators and the tab.
    static bool isWhitespace(char32_t c);
    // Space, line and paragraph separators, tab, U+000A..U+000D and U+0085.
    static bool isWhitespaceOrNewline(char32_t c);

    static QString trimmedWhitespace(const QString& text);
    static QString trimmedWhitespaceAndNewlines(const QString& text);
};

} // namespace orvane
