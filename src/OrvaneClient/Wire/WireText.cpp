#include "OrvaneClient/Wire/WireText.h"

#include <unicode/uchar.h>
#include <unicode/ustring.h>

#include <algorithm>
#include <optional>
#include <vector>

namespace orvane {

namespace {

// Runs one of ICU's full case mappings (root locale) over the text, growing
// the buffer once when the mapped text is longer; nullopt when ICU fails.
template <typename Map>
std::optional<QString> caseMapped(const QString& text, Map map)
{
    const auto* source = reinterpret_cast<const UChar*>(text.utf16());
    const int32_t length = static_cast<int32_t>(text.size());
    std::vector<UChar> out(static_cast<size_t>(length) * 3 + 8);
    UErrorCode status = U_ZERO_ERROR;
    int32_t written = map(out.data(), static_cast<int32_t>(out.size()), source, length, &status);
    if (status == U_BUFFER_OVERFLOW_ERROR) {
        out.resize(static_cast<size_t>(written) + 1);
        status = U_ZERO_ERROR;
        written = map(out.data(), static_cast<int32_t>(out.size()), source, length, &status);
    }
    if (U_FAILURE(status))
        return std::nullopt;
    return QString(reinterpret_cast<const QChar*>(out.data()), written);
}

} // namespace

QString WireText::lowercased(const QString& text)
{
    if (text.isEmpty())
        return text;
    const auto lowered =
        caseMapped(text, [](UChar* out, int32_t capacity, const UChar* source, int32_t length, UErrorCode* status) {
            return u_strToLower(out, capacity, source, length, "", status);
        });
    return lowered ? *lowered : text.toLower();
}

QString WireText::capitalisedWords(const QString& text)
{
    if (text.isEmpty())
        return text;
    const auto titled =
        caseMapped(text, [](UChar* out, int32_t capacity, const UChar* source, int32_t length, UErrorCode* status) {
            // No break iterator given: ICU finds the words itself.
            return u_strToTitle(out, capacity, source, length, nullptr, "", status);
        });
    return titled.value_or(text);
}

bool WireText::canonicallyEqual(const QString& a, const QString& b)
{
    if (a == b)
        return true;
    return a.normalized(QString::NormalizationForm_C) == b.normalized(QString::NormalizationForm_C);
}

bool WireText::codePointLess(const QString& a, const QString& b)
{
    const QString na = a.normalized(QString::NormalizationForm_C);
    const QString nb = b.normalized(QString::NormalizationForm_C);
    return std::lexicographical_compare(na.cbegin(), na.cend(), nb.cbegin(), nb.cend(), [](QChar x, QChar y) {
        // A surrogate (U+D800..U+DFFF) stands for a code point above U+FFFF,
        // so it sorts after every other unit.
        const auto rank = [](char16_t u) { return QChar::isSurrogate(u) ? char32_t(u) + 0x10000 : char32_t(u); };
        return rank(x.unicode()) < rank(y.unicode());
    });
}

bool WireText::isWhitespace(char32_t c)
{
    return c == U'\t' || u_charType(static_cast<UChar32>(c)) == U_SPACE_SEPARATOR;
}

bool WireText::isWhitespaceOrNewline(char32_t c)
{
    if (c == U'\t' || (c >= 0x0A && c <= 0x0D) || c == 0x85)
        return true;
    const auto type = u_charType(static_cast<UChar32>(c));
    return type == U_SPACE_SEPARATOR || type == U_LINE_SEPARATOR || type == U_PARAGRAPH_SEPARATOR;
}

namespace {

template <typename Pred>
QString trimmedBy(const QString& text, Pred pred)
{
    // Every character of both sets lies in the basic plane, so a UTF-16 unit
    // that is a surrogate never matches and the scan stays on code points.
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && pred(text.at(begin).unicode()))
        ++begin;
    while (end > begin && pred(text.at(end - 1).unicode()))
        --end;
    return text.mid(begin, end - begin);
}

} // namespace

QString WireText::trimmedWhitespace(const QString& text)
{
    return trimmedBy(text, [](char16_t c) { return !QChar::isSurrogate(c) && isWhitespace(c); });
}

QString WireText::trimmedWhitespaceAndNewlines(const QString& text)
{
    return trimmedBy(text, [](char16_t c) { return !QChar::isSurrogate(c) && isWhitespaceOrNewline(c); });
}

} // namespace orvane
