/*
 * Converts the request between its struct and JSON under the same two keys: the template id goes
 * through the required accessor, the generation mode through the optional ones, and path is handed
 * to the wire reader.
 */
#include "OrvaneClient/Templates/AttachTemplateBody.h"

#include "OrvaneClient/Wire/WireJson.h"
#include "OrvaneClient/Wire/WireObject.h"

namespace orvane {

AttachTemplateBody AttachTemplateBody::fromJson(const QJsonValue& value, const QString& path)
{
    const WireObject o(value, path);
    return {o.requiredString(QStringLiteral("user_template_id")), o.optionalString(QStringLiteral("generation_mode"))};
}

QJsonObject AttachTemplateBody::toJson() const
{
    QJsonObject o;
    o.insert(QStringLiteral("user_template_id"), userTemplateId);
    WireJson::putOptional(o, QStringLiteral("generation_mode"), generationMode);
    return o;
}

} // namespace orvane
