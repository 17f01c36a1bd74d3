/*
 * Picks what a notes-list row shows by testing the note count first and the state second.
 */
#include "OrvaneClient/Presentation/SessionRowDecision.h"

#include "OrvaneClient/Presentation/SessionPresentation.h"

#include <QCoreApplication>

using namespace Qt::StringLiterals;

namespace orvane {

SessionRowDecision SessionRowDecision::forRow(const SessionPresentation& presentation)
{
    if (presentation.totalNotes >= 2)
        return fraction(presentation.readyNotes, presentation.totalNotes);
    // Reached with fewer than two notes. An absent state compares unequal to ready and goes on to
    // the badge.
    if (presentation.state == PresentationState::ready)
        return subtitle();
    return badge(presentation.state);
}

QString SessionRowDecision::fractionLabel(qint64 ready, qint64 total)
{
    return QCoreApplication::translate("SessionRowDecision", "%1 av %2 klare").arg(ready).arg(total);
}

} // namespace orvane
