/*
 * Searches the refreshed rows from the front for the id and returns the result by value, so it
 * does not depend on the list staying alive.
 */
#include "OrvaneClient/Presentation/SessionSnapshotResolver.h"

#include <algorithm>

namespace orvane {

SessionListItem SessionSnapshotResolver::resolve(const QString& sessionID, const QList<SessionListItem>& refreshedSessions,
                                                 const SessionListItem& fallback)
{
    const auto found = std::find_if(refreshedSessions.begin(), refreshedSessions.end(),
                                    [&](const SessionListItem& row) { return row.id == sessionID; });
    return found != refreshedSessions.end() ? *found : fallback;
}

} // namespace orvane
