/*
 * Keeps a short list of pinned routine ids in the user defaults, under a key built once from the
 * environment and organisation. Pinning, unpinning and dropping read the whole list, edit that
 * copy and write it back through setPinnedIDs, so the stored value is the one shared state.
 */
#include "OrvaneClient/Routines/PinnedRoutinesStore.h"

#include "OrvaneClient/Config/OrvaneBrand.h"
#include "OrvanePlatform/UserDefaults.h"

#include <QSet>

namespace orvane {

PinnedRoutinesStore::PinnedRoutinesStore(UserDefaults& defaults, OrvaneEnvironment environment, const QString& organisationID)
    : m_defaults(&defaults),
      m_key(key(environment, organisationID))
{
}

QString PinnedRoutinesStore::key(OrvaneEnvironment environment, const QString& organisationID)
{
    // Stored pins are found by this exact text, so a change to any part of it leaves earlier pins
    // unread.
    return OrvaneBrand::bundleIdentifier() + QStringLiteral(".pinnedRoutines.") + rawValue(environment) + QLatin1Char('.') +
           organisationID;
}

QStringList PinnedRoutinesStore::pinnedIDs() const
{
    const auto stored = m_defaults->arrayValue(m_key);
    if (!stored)
        return {};
    QStringList ids;
    ids.reserve(stored->size());
    for (const QVariant& element : *stored) {
        // One element of another type voids the whole list, so a partly readable value does not
        // yield some of its pins.
        if (element.typeId() != QMetaType::QString)
            return {};
        ids.append(element.toString());
    }
    return ids;
}

void PinnedRoutinesStore::setPinnedIDs(const QStringList& ids)
{
    if (ids.isEmpty())
        m_defaults->remove(m_key);
    else
        m_defaults->setValue(m_key, QVariant(ids));
}

bool PinnedRoutinesStore::isPinned(const QString& routineID) const
{
    return pinnedIDs().contains(routineID);
}

bool PinnedRoutinesStore::canPinMore() const
{
    return pinnedIDs().size() < maxPinned;
}

void PinnedRoutinesStore::pin(const QString& routineID)
{
    QStringList ids = pinnedIDs();
    // With three pins stored, a fourth id is dropped here.
    if (ids.contains(routineID) || ids.size() >= maxPinned)
        return;
    ids.append(routineID);
    setPinnedIDs(ids);
}

void PinnedRoutinesStore::unpin(const QString& routineID)
{
    QStringList ids = pinnedIDs();
    ids.removeAll(routineID);
    setPinnedIDs(ids);
}

void PinnedRoutinesStore::dropMissing(const QList<Routine>& routines)
{
    QSet<QString> existing;
    for (const Routine& routine : routines)
        existing.insert(routine.id);
    QStringList ids = pinnedIDs();
    // Writes only when something was removed: pins A, B, C with routines C and A leave A, C in pin
    // order.
    if (ids.removeIf([&](const QString& id) { return !existing.contains(id); }) > 0)
        setPinnedIDs(ids);
}

} // namespace orvane
