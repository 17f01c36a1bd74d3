#include "OrvaneClient/Wire/WireText.h"

#include <unicode/uchar.h>
#include <unicode/ustring.h>

#include <vector>

namespace orvane {

QString WireText::lowercased(const QString& text)
{
    if (text.isEmpty())
        return text;
    const auto* source = reinterpret_cast<const UChar*>(text.utf16());
    const int32_t length = static_cast<int32_t>(text.size());
    std::vector<UChar> out(static_cast<size_t>(length) * 3 + 8);
    UErrorCode status = U_ZERO_ERROR;
    int32_t written = u_strToLower(out.data(), static_cast<int32_t>(out.size()), source, length, "", &status);
    if (status == U_BUFFER_OVERFLOW_ERROR) {
        out.resize(static_cast<size_t>(written) + 1);
        status = U_ZERO_ERROR;
        written = u_strToLower(out.data(), static_cast<int32_t>(out.size()), source, length, "", &status);
    }
    if (U_FAILURE(status))
        return text.toLower();
    return QString(reinterpret_cast<const QChar*>(out.data()), written);
}

bool WireText::canonicallyEqual(const QString& a, const QString& b)
{
    if (a == b)
        return true;
    return a.normalized(QString::NormalizationForm_C) == b.normalized(QString::NormalizationForm_C);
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
