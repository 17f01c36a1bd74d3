#pragma once

#include "OrvaneClient/Wire/SessionListItem.h"

#include <QList>
#include <QString>

namespace orvane {

// How a detail view finds the fresh copy of the row it shows.
struct SessionSnapshotResolver {
    // The list's first row with exactly this id, whole; else the fallback
    // unchanged. Fields of the two are never mixed.
    static SessionListItem resolve(const QString& sessionID, const QList<SessionListItem>& refreshedSessions,
                                   const SessionListItem& fallback);
};

} // namespace orvane
