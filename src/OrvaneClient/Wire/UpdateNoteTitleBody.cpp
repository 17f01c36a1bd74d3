/*
 * Reads a note rename body, throwing when "custom_title" is missing, null or not a text.
 */
#include "OrvaneClient/Wire/UpdateNoteTitleBody.h"

#include "OrvaneClient/Wire/WireObject.h"

namespace orvane {

UpdateNoteTitleBody UpdateNoteTitleBody::fromJson(const QJsonValue& value, const QString& path)
{
    return {WireObject(value, path).requiredString(QStringLiteral("custom_title"))};
}

} // namespace orvane
