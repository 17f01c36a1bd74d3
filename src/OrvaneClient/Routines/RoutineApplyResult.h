#pragma once

#include <QJsonObject>
#include <QJsonValue>
#include <QString>

#include <optional>

namespace orvane {

// The outcome of one action of an applied routine.
struct RoutineApplyResult {
    QString type;
    QString execution;
    QString status;
    std::optional<QString> noteID;

    static RoutineApplyResult fromJson(const QJsonValue& value, const QString& path = {});
    QJsonObject toJson() const;

    friend bool operator==(const RoutineApplyResult&, const RoutineApplyResult&) = default;
};

} // namespace orvane
