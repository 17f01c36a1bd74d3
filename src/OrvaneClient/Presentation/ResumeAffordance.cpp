/*
 * Decides whether this client may continue a paused recording, from the recording's origin and the
 * client's own.
 */
#include "OrvaneClient/Presentation/ResumeAffordance.h"

#include "OrvaneClient/Presentation/OriginPresentation.h"

#include <QSet>

using namespace Qt::StringLiterals;

namespace orvane {

ResumeAffordance ResumeAffordance::forPaused(const std::optional<QString>& origin, const QString& viewingOrigin)
{
    if (!origin)
        return elsewhere(std::nullopt);
    static const QSet<QString> appOrigins{u"mac_app"_s, u"ios_app"_s};
    // Both sides must be apps; an app and the web never continue each other's recordings.
    if (appOrigins.contains(*origin) && appOrigins.contains(viewingOrigin))
        return performHere();
    if (*origin == u"web" && viewingOrigin == u"web")
        return performHere();
    // The label can be none, which leaves the device unnamed.
    return elsewhere(OriginPresentation::label(origin));
}

} // namespace orvane
