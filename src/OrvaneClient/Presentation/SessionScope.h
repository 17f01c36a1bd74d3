/*
 * Describes a session-list query as a value that can be compared, hashed and turned into a text
 * key for a cache.
 */
#pragma once

#include "OrvaneClient/Presentation/FolderScope.h"
#include "OrvaneClient/Presentation/SessionSurface.h"

#include <QHashFunctions>
#include <QString>

#include <optional>

namespace orvane {

// One session-list query.
struct SessionScope {
    // Absent: both surfaces.
    std::optional<SessionSurface> surface;
    FolderScope folderScope = FolderScope::all();
    bool needsYou = false;
    bool deleted = false;

    // The scope's key in the organisation cache, e.g. "inbox:all:-:-".
    QString cacheKey() const
    {
        // Each part has a fixed place and "-" marks a flag that is off, so needsYou alone ends in
        // ":needs:-" and deleted alone in ":-:trash".
        const QString surfacePart = surface ? rawValue(*surface) : QStringLiteral("any");
        return surfacePart + QLatin1Char(':') + folderScope.queryValue() + QLatin1Char(':') +
               (needsYou ? QStringLiteral("needs") : QStringLiteral("-")) + QLatin1Char(':') +
               (deleted ? QStringLiteral("trash") : QStringLiteral("-"));
    }

    friend bool operator==(const SessionScope&, const SessionScope&) = default;
};

inline size_t qHash(const SessionScope& scope, size_t seed = 0)
{
    // No surface hashes as -1, which no enumerator uses. Hash only what operator== compares, or
    // equal scopes could get different hashes.
    return qHashMulti(seed, scope.surface ? static_cast<int>(*scope.surface) : -1, static_cast<int>(scope.folderScope.kind()),
                      scope.folderScope.folderID(), scope.needsYou, scope.deleted);
}

} // namespace orvane
