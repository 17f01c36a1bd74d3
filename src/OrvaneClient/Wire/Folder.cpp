/*
 * Reads and writes a folder, of which only the id is required; without the others the name is
 * empty and the count 0, and both are still written.
 */
#include "OrvaneClient/Wire/Folder.h"

#include "OrvaneClient/Wire/WireObject.h"

namespace orvane {

Folder Folder::fromJson(const QJsonValue& value, const QString& path)
{
    const WireObject o(value, path);
    return {o.requiredString(QStringLiteral("id")), o.string(QStringLiteral("name"), QString()),
            o.int64(QStringLiteral("note_count"), 0)};
}

QJsonObject Folder::toJson() const
{
    QJsonObject o;
    o.insert(QStringLiteral("id"), id);
    o.insert(QStringLiteral("name"), name);
    o.insert(QStringLiteral("note_count"), noteCount);
    return o;
}

} // namespace orvane
