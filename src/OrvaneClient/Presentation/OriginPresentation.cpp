/*
 * Translates the origin text of an input into a device name, with an overload that first checks
 * that the session is live.
 */
#include "OrvaneClient/Presentation/OriginPresentation.h"

using namespace Qt::StringLiterals;

namespace orvane {

QString OriginPresentation::thisClientOrigin()
{
    return u"mac_app"_s;
}

// The match is exact and case-sensitive, so "Web" gives none.
std::optional<QString> OriginPresentation::label(const std::optional<QString>& origin)
{
    if (!origin)
        return std::nullopt;
    if (*origin == u"web")
        return u"Web"_s;
    if (*origin == u"mac_app")
        return u"Mac"_s;
    if (*origin == u"ios_app")
        return u"iPhone"_s;
    return std::nullopt;
}

std::optional<QString> OriginPresentation::label(const std::optional<QString>& origin,
                                                 const std::optional<PresentationState>& state)
{
    // An empty optional differs from both values, so a missing state also returns none here.
    if (state != PresentationState::recording && state != PresentationState::paused)
        return std::nullopt;
    return label(origin);
}

} // namespace orvane
