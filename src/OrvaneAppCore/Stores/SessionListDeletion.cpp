/*
 * Finds the next selection by index, using the removed row's old position in the shortened list.
 */
#include "OrvaneAppCore/Stores/SessionListDeletion.h"

#include <algorithm>

namespace orvane {

std::optional<QString> SessionListDeletion::nextSelection(const QString& removedID, const QStringList& ids,
                                                          const std::optional<QString>& currentSelection)
{
    if (!currentSelection || *currentSelection != removedID)
        return currentSelection;
    const qsizetype position = ids.indexOf(removedID);
    if (position < 0)
        return currentSelection;
    QStringList remaining = ids;
    remaining.removeAll(removedID);
    if (remaining.isEmpty())
        return std::nullopt;
    // Removing b from a, b, c leaves index 1 pointing at c. Removing c gives min(2, 1), so b is
    // selected.
    return remaining.at(std::min(position, remaining.size() - 1));
}

} // namespace orvane
