#pragma once

#include <QString>
#include <QStringList>

#include <optional>

namespace orvane {

// Which session a list selects once the selected one has left it (deleted
// into the trash, or restored out of it).
struct SessionListDeletion {
    // The session that moves into the removed one's place, else the one
    // before it, else none. A selection of another session, or of one the
    // list does not hold, stays. `ids` are in display order.
    static std::optional<QString> nextSelection(const QString& removedID, const QStringList& ids,
                                                const std::optional<QString>& currentSelection);
};

} // namespace orvane
