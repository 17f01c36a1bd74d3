#pragma once

#include "OrvaneClient/Routines/Routine.h"

#include <QString>
#include <QStringList>

#include <optional>

namespace orvane {

// The one-line Norwegian sentence that says what a routine does, such as
// "Lager et A, et B og et C i mappa F og lagrer en lokal kopi."
struct RoutineSummary {
    // templateNames: the names of the routine's templates that the caller
    // found, in the routine's order; folderName: absent when the routine has
    // no folder or the caller cannot name it.
    static QString sentence(const Routine& routine, const QStringList& templateNames, const std::optional<QString>& folderName);
};

} // namespace orvane
