/*
 * Maps share target texts to enum cases and back through one table, and keeps an unknown text so
 * that it can be written out again.
 */
#include "OrvaneClient/Sharing/ShareTargetType.h"

#include "OrvaneClient/Wire/StatusText.h"

#include <array>

namespace orvane {

namespace {
// The order must follow the Case enum, because an index is cast to a case and back: "group" at
// index 2 is the case group.
constexpr std::array<QStringView, 5> wireTexts{u"public", u"organisation", u"group", u"user", u"email"};
}

ShareTargetType ShareTargetType::fromRawValue(const std::optional<QString>& text)
{
    const auto match = StatusText::match(text, wireTexts);
    if (match.index >= 0)
        return ShareTargetType(static_cast<Case>(match.index));
    return unknownWith(match.lowered);
}

ShareTargetType ShareTargetType::unknownWith(const QString& loweredText)
{
    ShareTargetType result(unknown);
    result.m_unknownText = loweredText;
    return result;
}

ShareTargetType ShareTargetType::fromJson(const QJsonValue& value, const QString&)
{
    return fromRawValue(StatusText::textOf(value));
}

QString ShareTargetType::rawValue() const
{
    // unknown has the value 5, one past the end of the table, so it must be handled before the
    // lookup.
    if (m_case == unknown)
        return m_unknownText;
    return wireTexts[static_cast<std::size_t>(m_case)].toString();
}

bool operator==(const ShareTargetType& a, const ShareTargetType& b)
{
    if (a.m_case != b.m_case)
        return false;
    // Texts count only when both sides are unknown.
    return a.m_case != ShareTargetType::unknown || StatusText::unknownTextsEqual(a.m_unknownText, b.m_unknownText);
}

} // namespace orvane
