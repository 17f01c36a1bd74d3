/*
 * Walks the merged schema of the chosen templates and looks up each entry's key among the entered
 * values, so the schema sets both the order and which keys can pass at all.
 */
#include "OrvaneClient/Wire/ComposedRecordingFields.h"

#include "OrvaneClient/Templates/TemplateSchemaMerge.h"

namespace orvane {

CreateSessionBody::Fields ComposedRecordingFields::compose(const QMap<QString, FieldValue>& entered,
                                                           const QList<UserTemplate>& templates)
{
    CreateSessionBody::Fields kept;
    for (const SchemaFieldEntry& entry : TemplateSchemaMerge::mergedEntries(templates)) {
        const auto value = entered.constFind(entry.key);
        if (value != entered.cend() && !value->isEmpty())
            kept.append({entry.key, *value});
    }
    return kept;
}

} // namespace orvane
