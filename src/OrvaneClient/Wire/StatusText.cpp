/*
 * Matches status words against a table, for the enumerations that read their text tolerantly.
 */
#include "OrvaneClient/Wire/StatusText.h"

#include "OrvaneClient/Wire/WireText.h"

namespace orvane {

StatusText::Match StatusText::match(const std::optional<QString>& text, std::span<const QStringView> wireTexts)
{
    Match result;
    if (!text)
        return result;
    result.lowered = WireText::lowercased(*text);
    // Composed only for the comparison, so that differently encoded accents match; the caller gets
    // the lower-cased text as it was before this step.
    const QString normalized = result.lowered.normalized(QString::NormalizationForm_C);
    for (std::size_t i = 0; i < wireTexts.size(); ++i) {
        if (normalized == wireTexts[i]) {
            result.index = static_cast<int>(i);
            // The first equal entry wins if the table holds duplicates.
            break;
        }
    }
    return result;
}

std::optional<QString> StatusText::textOf(const QJsonValue& value)
{
    if (!value.isString())
        return std::nullopt;
    return value.toString();
}

bool StatusText::unknownTextsEqual(const QString& a, const QString& b)
{
    return WireText::canonicallyEqual(a, b);
}

} // namespace orvane
