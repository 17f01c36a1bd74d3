#pragma once

#include <QJsonObject>
#include <QJsonValue>
#include <QString>

#include <optional>

namespace orvane {

// One step of a routine. The system writes the types "generate" and
// "deliver_local"; any other type is kept as received.
struct RoutineAction {
    struct Config {
        std::optional<QString> templateID;
        std::optional<QString> folderID;

        friend bool operator==(const Config&, const Config&) = default;
    };

    QString type;
    Config config;

    static RoutineAction generate(const std::optional<QString>& templateID, const std::optional<QString>& folderID)
    {
        return {QStringLiteral("generate"), Config{templateID, folderID}};
    }
    // A local copy: an empty config, which the record still carries.
    static RoutineAction deliverLocal() { return {QStringLiteral("deliver_local"), Config{}}; }

    static RoutineAction fromJson(const QJsonValue& value, const QString& path = {});
    QJsonObject toJson() const;

    friend bool operator==(const RoutineAction&, const RoutineAction&) = default;
};

} // namespace orvane
