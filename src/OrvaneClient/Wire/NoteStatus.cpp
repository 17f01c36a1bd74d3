/*
 * Maps note state words to an enum and back, sharing the matching rules in StatusText. The text of
 * an unmatched word is stored beside the unknown case, and both rawValue and equality depend on
 * it.
 */
#include "OrvaneClient/Wire/NoteStatus.h"

#include "OrvaneClient/Wire/StatusText.h"

#include <array>

namespace orvane {

namespace {
// Index and Case value must agree: "queued" is index 3 and so Case 3. The unknown case comes after
// the last entry and has no text here.
constexpr std::array<QStringView, 7> wireTexts{u"draft",     u"generating", u"processing", u"queued",
                                               u"finalized", u"failed",     u"cancelled"};
}

NoteStatus NoteStatus::fromRawValue(const std::optional<QString>& text)
{
    const auto match = StatusText::match(text, wireTexts);
    if (match.index >= 0)
        return NoteStatus(static_cast<Case>(match.index));
    return unknownWith(match.lowered);
}

NoteStatus NoteStatus::unknownWith(const QString& loweredText)
{
    NoteStatus result(unknown);
    result.m_unknownText = loweredText;
    return result;
}

NoteStatus NoteStatus::fromJson(const QJsonValue& value, const QString&)
{
    return fromRawValue(StatusText::textOf(value));
}

QString NoteStatus::rawValue() const
{
    // Must come before the lookup, because unknown is 7 and the table ends at index 6.
    if (m_case == unknown)
        return m_unknownText;
    return wireTexts[static_cast<std::size_t>(m_case)].toString();
}

bool operator==(const NoteStatus& a, const NoteStatus& b)
{
    if (a.m_case != b.m_case)
        return false;
    return a.m_case != NoteStatus::unknown || StatusText::unknownTextsEqual(a.m_unknownText, b.m_unknownText);
}

} // namespace orvane
