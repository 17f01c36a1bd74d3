/*
 * Converts one routine action between its struct and a JSON object with a type text and a nested
 * config object. The type is taken as it comes, without a check against the known ones.
 */
#include "OrvaneClient/Routines/RoutineAction.h"

#include "OrvaneClient/Wire/WireJson.h"
#include "OrvaneClient/Wire/WireObject.h"

namespace orvane {

RoutineAction RoutineAction::fromJson(const QJsonValue& value, const QString& path)
{
    const WireObject o(value, path);
    RoutineAction action;
    action.type = o.requiredString(QStringLiteral("type"));
    action.config = o.required(QStringLiteral("config"), [](const QJsonValue& v, const QString& p) {
        const WireObject c(v, p);
        return Config{c.optionalString(QStringLiteral("template_id")), c.optionalString(QStringLiteral("folder_id"))};
    });
    return action;
}

QJsonObject RoutineAction::toJson() const
{
    // The config object is written whatever the ids hold, because fromJson asks for it as
    // required.
    QJsonObject configObject;
    WireJson::putOptional(configObject, QStringLiteral("template_id"), config.templateID);
    WireJson::putOptional(configObject, QStringLiteral("folder_id"), config.folderID);
    return QJsonObject{{QStringLiteral("type"), type}, {QStringLiteral("config"), configObject}};
}

} // namespace orvane
