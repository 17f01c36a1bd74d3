/*
 * Reads a session rename body, throwing when "title" is missing, null or not a text.
 */
#include "OrvaneClient/Wire/UpdateSessionTitleBody.h"

#include "OrvaneClient/Wire/WireObject.h"

namespace orvane {

UpdateSessionTitleBody UpdateSessionTitleBody::fromJson(const QJsonValue& value, const QString& path)
{
    return {WireObject(value, path).requiredString(QStringLiteral("title"))};
}

} // namespace orvane
