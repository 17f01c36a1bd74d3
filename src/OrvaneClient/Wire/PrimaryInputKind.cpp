/*
 * Translates input kinds to and from their wire words by exact comparison. fromRawValue reports an
 * unmatched word as none, and fromJson turns that into unknown.
 */
#include "OrvaneClient/Wire/PrimaryInputKind.h"

#include "OrvaneClient/Wire/WireObject.h"

#include <array>

namespace orvane {

namespace {
// In Case order, "audio_file" being 1. Unlike the status tables it includes "unknown", so rawValue
// needs no special branch.
constexpr std::array<QStringView, 6> wireTexts{u"recording", u"audio_file", u"document", u"text", u"url", u"unknown"};
}

std::optional<PrimaryInputKind> PrimaryInputKind::fromRawValue(const QString& text)
{
    for (std::size_t i = 0; i < wireTexts.size(); ++i) {
        if (text == wireTexts[i])
            return PrimaryInputKind(static_cast<Case>(i));
    }
    return std::nullopt;
}

PrimaryInputKind PrimaryInputKind::fromJson(const QJsonValue& value, const QString& path)
{
    return fromRawValue(WireObject::readString(value, path)).value_or(PrimaryInputKind(unknown));
}

QString PrimaryInputKind::rawValue() const
{
    return wireTexts[static_cast<std::size_t>(m_case)].toString();
}

} // namespace orvane
