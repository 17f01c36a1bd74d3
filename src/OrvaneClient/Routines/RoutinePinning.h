#pragma once

#include "OrvaneClient/Routines/Routine.h"

#include <QList>
#include <QLocale>
#include <QStringList>

namespace orvane {

// Splits routines into pinned and unpinned ones, each in name order (the
// user's language, letter case ignored; equal names keep the given order).
// Pin order is not shown.
struct RoutinePinning {
    static QList<Routine> pinned(const QList<Routine>& routines, const QStringList& pinnedIDs, const QLocale& locale = QLocale());
    static QList<Routine> unpinned(const QList<Routine>& routines, const QStringList& pinnedIDs,
                                   const QLocale& locale = QLocale());
};

} // namespace orvane
