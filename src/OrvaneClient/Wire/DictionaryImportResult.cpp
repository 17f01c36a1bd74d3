/*
 * Reads and writes the three counts of an import; the braces fill the struct in declaration order,
 * so reordering its members would swap counts without a compile error.
 */
#include "OrvaneClient/Wire/DictionaryImportResult.h"

#include "OrvaneClient/Wire/WireObject.h"

namespace orvane {

DictionaryImportResult DictionaryImportResult::fromJson(const QJsonValue& value, const QString& path)
{
    const WireObject o(value, path);
    return {o.requiredInt64(QStringLiteral("imported")), o.requiredInt64(QStringLiteral("skipped")),
            o.requiredInt64(QStringLiteral("rejected"))};
}

QJsonObject DictionaryImportResult::toJson() const
{
    return QJsonObject{
        {QStringLiteral("imported"), imported}, {QStringLiteral("skipped"), skipped}, {QStringLiteral("rejected"), rejected}};
}

} // namespace orvane
