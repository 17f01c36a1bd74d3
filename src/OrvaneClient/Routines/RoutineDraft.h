#pragma once

#include "OrvaneClient/Routines/Routine.h"
#include "OrvaneClient/Routines/RoutineAction.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace orvane {

// The routine editor's working copy; the editor keeps the routine id beside it.
struct RoutineDraft {
    QString name;
    QStringList templateIDs;
    std::optional<QString> folderID;
    bool deliverLocal = false;

    static RoutineDraft fromRoutine(const Routine& routine);

    // A non-blank name and at least one template.
    bool canSave() const;
    // Removes the first occurrence of the id, or appends it.
    void toggleTemplate(const QString& templateID);
    // One generate action per template, all with the draft's folder, then
    // one deliver_local action when asked for.
    QList<RoutineAction> actions() const;

    friend bool operator==(const RoutineDraft&, const RoutineDraft&) = default;
};

} // namespace orvane
