#include "OrvaneClient/Presentation/SessionRowDecision.h"

#include "OrvaneClient/Presentation/SessionPresentation.h"

using namespace Qt::StringLiterals;

namespace orvane {

SessionRowDecision SessionRowDecision::forRow(const SessionPresentation& presentation)
{
    if (presentation.totalNotes >= 2)
        return fraction(presentation.readyNotes, presentation.totalNotes);
    if (presentation.state == PresentationState::ready)
        return subtitle();
    return badge(presentation.state);
}

QString SessionRowDecision::fractionLabel(qint64 ready, qint64 total)
{
    return u"%1 av %2 klare"_s.arg(QString::number(ready), QString::number(total));
}

} // namespace orvane
