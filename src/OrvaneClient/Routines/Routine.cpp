/*
 * Reads a routine from JSON, writes it back, and answers questions about its actions by scanning
 * the list anew on each call. The type text of an action decides what counts, so an action of
 * another type is carried along but passed over by these queries.
 */
#include "OrvaneClient/Routines/Routine.h"

#include "OrvaneClient/Wire/WireObject.h"

#include <QJsonArray>

namespace orvane {

QStringList Routine::templateIDs() const
{
    QStringList ids;
    for (const RoutineAction& action : actions) {
        // A generate action without a template is skipped, so the result can be shorter than the
        // number of generate actions.
        if (action.type == QLatin1String("generate") && action.config.templateID)
            ids.append(*action.config.templateID);
    }
    return ids;
}

std::optional<QString> Routine::folderID() const
{
    for (const RoutineAction& action : actions) {
        // Returns at the first generate action even if it has no folder: when only the second one
        // has folder F, the answer is no folder.
        if (action.type == QLatin1String("generate"))
            return action.config.folderID;
    }
    return std::nullopt;
}

bool Routine::deliverLocal() const
{
    return std::any_of(actions.begin(), actions.end(),
                       [](const RoutineAction& a) { return a.type == QLatin1String("deliver_local"); });
}

std::optional<QString> Routine::firstTemplateID() const
{
    const QStringList ids = templateIDs();
    if (ids.isEmpty())
        return std::nullopt;
    return ids.first();
}

Routine Routine::fromJson(const QJsonValue& value, const QString& path)
{
    const WireObject o(value, path);
    Routine routine;
    routine.id = o.requiredString(QStringLiteral("id"));
    routine.name = o.requiredString(QStringLiteral("name"));
    routine.actions = o.requiredList<RoutineAction>(QStringLiteral("actions"), &RoutineAction::fromJson);
    return routine;
}

QJsonObject Routine::toJson() const
{
    QJsonArray actionArray;
    for (const RoutineAction& action : actions)
        actionArray.append(action.toJson());
    return QJsonObject{{QStringLiteral("id"), id}, {QStringLiteral("name"), name}, {QStringLiteral("actions"), actionArray}};
}

} // namespace orvane
