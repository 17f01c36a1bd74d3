/*
 * Converts one pack correction to and from JSON. Reading supplies a default for each key, and
 * writing puts out all three, so defaults become explicit.
 */
#include "OrvaneClient/Wire/PackCorrection.h"

#include "OrvaneClient/Wire/WireObject.h"

namespace orvane {

PackCorrection PackCorrection::fromJson(const QJsonValue& value, const QString& path)
{
    const WireObject o(value, path);
    return {o.string(QStringLiteral("original"), QString()), o.string(QStringLiteral("replacement"), QString()),
            o.boolean(QStringLiteral("caseSensitive"), true)};
}

QJsonObject PackCorrection::toJson() const
{
    return QJsonObject{{QStringLiteral("original"), original},
                       {QStringLiteral("replacement"), replacement},
                       {QStringLiteral("caseSensitive"), caseSensitive}};
}

} // namespace orvane
