/*
 * Builds a library template from one JSON object, reading field by field through a WireObject that
 * is given the path. Id and name use the required accessor, category and slug the lenient one, and
 * both flags pass false as their default.
 */
#include "OrvaneClient/Templates/LibraryTemplate.h"

#include "OrvaneClient/Wire/WireObject.h"

namespace orvane {

LibraryTemplate LibraryTemplate::fromJson(const QJsonValue& value, const QString& path)
{
    const WireObject o(value, path);
    LibraryTemplate t;
    t.id = o.requiredString(QStringLiteral("id"));
    t.name = o.requiredString(QStringLiteral("name"));
    t.description = o.optionalString(QStringLiteral("description"));
    t.category = o.lenientString(QStringLiteral("category"));
    t.slug = o.lenientString(QStringLiteral("slug"));
    t.icon = o.optionalString(QStringLiteral("icon"));
    t.isInCollection = o.boolean(QStringLiteral("is_in_collection"), false);
    t.isDeprecated = o.boolean(QStringLiteral("is_deprecated"), false);
    t.acceptedInputTypes = o.optionalStringList(QStringLiteral("accepted_input_types"));
    return t;
}

} // namespace orvane
