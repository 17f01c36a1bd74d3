/*
 * Lists, creates, updates, deletes and applies routines. Create and update share one body builder,
 * so an update sends the name and the complete action list, not a difference. Applying a routine
 * to a session returns a list of results.
 */
#include "OrvaneClient/Api/DravikClient.h"

#include <QJsonArray>
#include <QJsonObject>

namespace orvane {

namespace {
QString routinePath(const QString& routineID)
{
    return QStringLiteral("/api/routines/") + DravikClient::pathSegment(routineID);
}

// The array keeps the order of the action list. An empty list is still sent, as "actions": [], and
// is not left out.
QJsonObject routineBody(const QString& name, const QList<RoutineAction>& actions)
{
    QJsonArray encoded;
    for (const RoutineAction& action : actions)
        encoded.append(action.toJson());
    return QJsonObject{{QStringLiteral("name"), name}, {QStringLiteral("actions"), encoded}};
}
} // namespace

QCoro::Task<QList<Routine>> DravikClient::listRoutines()
{
    co_return decodedList<Routine>(co_await get(QStringLiteral("/api/routines")));
}

QCoro::Task<Routine> DravikClient::createRoutine(QString name, QList<RoutineAction> actions)
{
    const QJsonObject body = routineBody(name, actions);
    co_return decoded<Routine>(co_await post(QStringLiteral("/api/routines"), body));
}

QCoro::Task<Routine> DravikClient::updateRoutine(QString routineID, QString name, QList<RoutineAction> actions)
{
    const QString path = routinePath(routineID);
    const QJsonObject body = routineBody(name, actions);
    co_return decoded<Routine>(co_await patch(path, body));
}

QCoro::Task<void> DravikClient::deleteRoutine(QString routineID)
{
    const QString path = routinePath(routineID);
    co_await deleteResource(path);
}

QCoro::Task<QList<RoutineApplyResult>> DravikClient::applyRoutine(QString routineID, QString sessionID)
{
    const QString path = routinePath(routineID) + QStringLiteral("/apply");
    // The routine is named in the path and the session in the body. The answer is parsed, so an
    // empty success body ends in a decoding error.
    const QJsonObject body{{QStringLiteral("session_id"), sessionID}};
    co_return decodedList<RoutineApplyResult>(co_await post(path, body));
}

} // namespace orvane
