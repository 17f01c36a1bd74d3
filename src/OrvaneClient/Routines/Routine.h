#pragma once

#include "OrvaneClient/Routines/RoutineAction.h"

#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace orvane {

// A routine as the back-end stores it. Type texts compare exactly.
struct Routine {
    QString id;
    QString name;
    QList<RoutineAction> actions;

    // Template ids of the generate actions that have one, in order.
    QStringList templateIDs() const;
    // The folder of the first generate action only.
    std::optional<QString> folderID() const;
    bool deliverLocal() const;
    std::optional<QString> firstTemplateID() const;

    static Routine fromJson(const QJsonValue& value, const QString& path = {});
    QJsonObject toJson() const;

    friend bool operator==(const Routine&, const Routine&) = default;
};

} // namespace orvane
