/*
 * Turns the two share flags of a session into a list of icons with translated labels. The flags
 * are tested independently, so the list holds no icon, one or both; the overload for a list item
 * only passes its flags on.
 */
#include "OrvaneClient/Sharing/SessionSharePresentation.h"

#include <QCoreApplication>

namespace orvane {

QList<SessionSharePresentation::Indicator> SessionSharePresentation::indicators(bool isPublic, bool isSharedInternally)
{
    QList<Indicator> icons;
    if (isPublic)
        icons.append({QStringLiteral("globe"), QCoreApplication::translate("SessionSharePresentation", "Offentlig lenke")});
    if (isSharedInternally)
        icons.append({QStringLiteral("person.2"), QCoreApplication::translate("SessionSharePresentation", "Delt internt")});
    return icons;
}

QList<SessionSharePresentation::Indicator> SessionSharePresentation::indicators(const SessionListItem& session)
{
    return indicators(session.isPublic, session.isSharedInternally);
}

} // namespace orvane
