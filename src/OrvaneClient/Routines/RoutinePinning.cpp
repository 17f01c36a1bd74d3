/*
 * Filters the routines by whether their id is pinned, then sorts what is left by name. The two
 * public functions differ only in the flag they pass, so together their results hold each given
 * routine once.
 */
#include "OrvaneClient/Routines/RoutinePinning.h"

#include "OrvaneClient/Templates/CaseInsensitiveCollator.h"

#include <algorithm>

namespace orvane {

namespace {

QList<Routine> byName(const QList<Routine>& routines, const QStringList& pinnedIDs, bool wantPinned, const QLocale& locale)
{
    QList<Routine> kept;
    for (const Routine& routine : routines) {
        // The loop runs over the routines, so a pinned id without a routine adds nothing: ids X, A
        // with routines B, A give A as pinned and B as unpinned.
        if (pinnedIDs.contains(routine.id) == wantPinned)
            kept.append(routine);
    }
    const CaseInsensitiveCollator names(locale);
    std::stable_sort(kept.begin(), kept.end(), [&](const Routine& a, const Routine& b) { return names.less(a.name, b.name); });
    return kept;
}

} // namespace

QList<Routine> RoutinePinning::pinned(const QList<Routine>& routines, const QStringList& pinnedIDs, const QLocale& locale)
{
    return byName(routines, pinnedIDs, true, locale);
}

QList<Routine> RoutinePinning::unpinned(const QList<Routine>& routines, const QStringList& pinnedIDs, const QLocale& locale)
{
    return byName(routines, pinnedIDs, false, locale);
}

} // namespace orvane
