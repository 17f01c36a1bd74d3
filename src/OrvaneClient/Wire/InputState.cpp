/*
 * Reads and writes an input's state, keeping the status as plain text so that a new status word
 * does not make reading fail.
 */
#include "OrvaneClient/Wire/InputState.h"

#include "OrvaneClient/Wire/WireJson.h"
#include "OrvaneClient/Wire/WireObject.h"

namespace orvane {

InputState InputState::fromJson(const QJsonValue& value, const QString& path)
{
    const WireObject o(value, path);
    return {o.requiredString(QStringLiteral("input_id")), o.requiredString(QStringLiteral("status")),
            o.optionalInt64(QStringLiteral("recoverable_in_seconds"))};
}

QJsonObject InputState::toJson() const
{
    QJsonObject o;
    o.insert(QStringLiteral("input_id"), inputId);
    o.insert(QStringLiteral("status"), status);
    // No key is written without a value, which keeps absent apart from 0 seconds.
    WireJson::putOptional(o, QStringLiteral("recoverable_in_seconds"), recoverableInSeconds);
    return o;
}

} // namespace orvane
