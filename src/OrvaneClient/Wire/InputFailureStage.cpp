/*
 * Turns the back-end's failure stage words into cases and back, by using a case's number as the
 * index of its word.
 */
#include "OrvaneClient/Wire/InputFailureStage.h"

#include "OrvaneClient/Wire/StatusText.h"

#include <array>

namespace orvane {

namespace {
// Must keep the order of the enum's cases, unknown excepted; a new word goes at the same position
// in both.
constexpr std::array<QStringView, 4> wireTexts{u"capture", u"transcription", u"extraction", u"unknown_legacy"};
}

InputFailureStage InputFailureStage::fromRawValue(const std::optional<QString>& text)
{
    const auto match = StatusText::match(text, wireTexts);
    // A match at index 1 becomes transcription; a negative index means no match.
    if (match.index >= 0)
        return InputFailureStage(static_cast<Case>(match.index));
    return unknownWith(match.lowered);
}

InputFailureStage InputFailureStage::unknownWith(const QString& loweredText)
{
    InputFailureStage result(unknown);
    result.m_unknownText = loweredText;
    return result;
}

InputFailureStage InputFailureStage::fromJson(const QJsonValue& value, const QString&)
{
    return fromRawValue(StatusText::textOf(value));
}

QString InputFailureStage::rawValue() const
{
    // Checked first because unknown has the number 4, one past the end of the four words.
    if (m_case == unknown)
        return m_unknownText;
    return wireTexts[static_cast<std::size_t>(m_case)].toString();
}

bool operator==(const InputFailureStage& a, const InputFailureStage& b)
{
    if (a.m_case != b.m_case)
        return false;
    // Known cases need no more than the same case; two unknown ones also compare their kept texts.
    return a.m_case != InputFailureStage::unknown || StatusText::unknownTextsEqual(a.m_unknownText, b.m_unknownText);
}

} // namespace orvane
