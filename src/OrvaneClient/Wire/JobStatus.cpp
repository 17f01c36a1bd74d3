/*
 * Maps job state words to an enum and back through one table, with StatusText doing the matching.
 * An unmatched word travels in its lower-cased form, so rawValue can return it later.
 */
#include "OrvaneClient/Wire/JobStatus.h"

#include "OrvaneClient/Wire/StatusText.h"

#include <array>

namespace orvane {

namespace {
// Same order as Case, since the index is cast both ways: "completed" is index 2 and so Case 2.
constexpr std::array<QStringView, 5> wireTexts{u"running", u"queued", u"completed", u"failed", u"cancelled"};
}

JobStatus JobStatus::fromRawValue(const std::optional<QString>& text)
{
    const auto match = StatusText::match(text, wireTexts);
    if (match.index >= 0)
        return JobStatus(static_cast<Case>(match.index));
    return unknownWith(match.lowered);
}

JobStatus JobStatus::unknownWith(const QString& loweredText)
{
    JobStatus result(unknown);
    result.m_unknownText = loweredText;
    return result;
}

QString JobStatus::rawValue() const
{
    if (m_case == unknown)
        return m_unknownText;
    return wireTexts[static_cast<std::size_t>(m_case)].toString();
}

bool operator==(const JobStatus& a, const JobStatus& b)
{
    if (a.m_case != b.m_case)
        return false;
    // The kept text matters for two unknown values alone; known cases are equal once their enum
    // values agree.
    return a.m_case != JobStatus::unknown || StatusText::unknownTextsEqual(a.m_unknownText, b.m_unknownText);
}

} // namespace orvane
