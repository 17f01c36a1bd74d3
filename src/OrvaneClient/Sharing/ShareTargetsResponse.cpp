/*
 * Reads the list of share targets from the object that wraps it and writes it back in the same
 * order, leaving each element to ShareTarget.
 */
#include "OrvaneClient/Sharing/ShareTargetsResponse.h"

#include "OrvaneClient/Wire/WireJson.h"
#include "OrvaneClient/Wire/WireObject.h"

#include <QJsonArray>

namespace orvane {

ShareTargetsResponse ShareTargetsResponse::fromJson(const QJsonValue& value, const QString& path)
{
    const WireObject o(value, path);
    ShareTargetsResponse v;
    v.targets = o.requiredList<ShareTarget>(QStringLiteral("targets"), &ShareTarget::fromJson);
    return v;
}

QJsonObject ShareTargetsResponse::toJson() const
{
    QJsonObject obj;
    {
        QJsonArray array;
        for (const auto& element : targets)
            array.append(element.toJson());
        // Inserted even for an empty list, because fromJson requires the key.
        obj.insert(QStringLiteral("targets"), array);
    }
    return obj;
}

} // namespace orvane
