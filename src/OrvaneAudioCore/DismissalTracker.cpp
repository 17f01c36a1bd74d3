/*
 * Remembers process ids in a set. An id stays dismissed until clear or removeAll, so a new process
 * given the same id would count as dismissed too.
 */
#include "OrvaneAudioCore/DismissalTracker.h"

namespace orvane {

bool DismissalTracker::markDismissed(std::int32_t pid)
{
    if (entries.contains(pid))
        return false;
    entries.insert(pid);
    return true;
}

bool DismissalTracker::isDismissed(std::int32_t pid) const
{
    return entries.contains(pid);
}

void DismissalTracker::clear(std::int32_t pid)
{
    entries.remove(pid);
}

void DismissalTracker::removeAll()
{
    entries.clear();
}

} // namespace orvane
