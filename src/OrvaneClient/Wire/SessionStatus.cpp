/*
 * Maps state words to enum cases and back, keeping an unmatched word in lower case so that it can
 * be written out again.
 */
#include "OrvaneClient/Wire/SessionStatus.h"

#include "OrvaneClient/Wire/StatusText.h"

#include <array>

namespace orvane {

namespace {
// The order must follow the Case enumerators, since a match index is cast to a Case and a Case
// indexes this array: "failed" is entry 2 and Case 2.
constexpr std::array<QStringView, 6> wireTexts{u"recording", u"processing", u"failed", u"done", u"transcribed", u"empty"};
}

SessionStatus SessionStatus::fromRawValue(const std::optional<QString>& text)
{
    const auto match = StatusText::match(text, wireTexts);
    if (match.index >= 0)
        return SessionStatus(static_cast<Case>(match.index));
    return unknownWith(match.lowered);
}

SessionStatus SessionStatus::unknownWith(const QString& loweredText)
{
    SessionStatus result(unknown);
    result.m_unknownText = loweredText;
    return result;
}

SessionStatus SessionStatus::fromJson(const QJsonValue& value, const QString&)
{
    return fromRawValue(StatusText::textOf(value));
}

QString SessionStatus::rawValue() const
{
    // Must come before the lookup: unknown has the value 6, one past the last entry.
    if (m_case == unknown)
        return m_unknownText;
    return wireTexts[static_cast<std::size_t>(m_case)].toString();
}

bool operator==(const SessionStatus& a, const SessionStatus& b)
{
    if (a.m_case != b.m_case)
        return false;
    // The kept text counts only when both sides are unknown.
    return a.m_case != SessionStatus::unknown || StatusText::unknownTextsEqual(a.m_unknownText, b.m_unknownText);
}

} // namespace orvane
