/*
 * Translates the back-end's input status words to cases and back through one table shared by
 * reading and writing.
 */
#include "OrvaneClient/Wire/InputStatus.h"

#include "OrvaneClient/Wire/StatusText.h"

#include <array>

namespace orvane {

namespace {
// Position equals case number, so the table and the enum must be changed together; unknown has no
// word.
constexpr std::array<QStringView, 9> wireTexts{u"active", u"paused",    u"processing", u"transcribed",  u"completed",
                                               u"failed", u"cancelled", u"purged",     u"unrecoverable"};
}

InputStatus InputStatus::fromRawValue(const std::optional<QString>& text)
{
    const auto match = StatusText::match(text, wireTexts);
    // "PAUSED" matches at index 1 and becomes paused.
    if (match.index >= 0)
        return InputStatus(static_cast<Case>(match.index));
    return unknownWith(match.lowered);
}

InputStatus InputStatus::unknownWith(const QString& loweredText)
{
    InputStatus result(unknown);
    result.m_unknownText = loweredText;
    return result;
}

InputStatus InputStatus::fromJson(const QJsonValue& value, const QString&)
{
    return fromRawValue(StatusText::textOf(value));
}

QString InputStatus::rawValue() const
{
    // Unknown has the number 9, past the last of the nine words, so it must return before the
    // lookup.
    if (m_case == unknown)
        return m_unknownText;
    return wireTexts[static_cast<std::size_t>(m_case)].toString();
}

bool operator==(const InputStatus& a, const InputStatus& b)
{
    if (a.m_case != b.m_case)
        return false;
    // Two unknown statuses are equal only if their texts are, so different new words stay
    // distinct.
    return a.m_case != InputStatus::unknown || StatusText::unknownTextsEqual(a.m_unknownText, b.m_unknownText);
}

} // namespace orvane
