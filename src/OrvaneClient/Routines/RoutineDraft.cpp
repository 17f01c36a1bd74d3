/*
 * Flattens a stored routine into the editor's draft and builds a new action list from the draft.
 * Actions of other types do not pass through, and the first generate action's folder goes to every
 * template.
 */
#include "OrvaneClient/Routines/RoutineDraft.h"

#include "OrvaneClient/Wire/WireText.h"

namespace orvane {

RoutineDraft RoutineDraft::fromRoutine(const Routine& routine)
{
    return {routine.name, routine.templateIDs(), routine.folderID(), routine.deliverLocal()};
}

bool RoutineDraft::canSave() const
{
    return !WireText::trimmedWhitespaceAndNewlines(name).isEmpty() && !templateIDs.isEmpty();
}

void RoutineDraft::toggleTemplate(const QString& templateID)
{
    // Toggling twice moves a template to the end: A, B with A toggled twice gives B, A, the order
    // actions() follows.
    const qsizetype at = templateIDs.indexOf(templateID);
    if (at >= 0)
        templateIDs.removeAt(at);
    else
        templateIDs.append(templateID);
}

QList<RoutineAction> RoutineDraft::actions() const
{
    QList<RoutineAction> result;
    for (const QString& id : templateIDs)
        result.append(RoutineAction::generate(id, folderID));
    if (deliverLocal)
        result.append(RoutineAction::deliverLocal());
    return result;
}

} // namespace orvane
