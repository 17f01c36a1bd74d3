/*
 * Folds the schemas of several templates into one list in a single pass, where a linear search by
 * key decides whether an entry is new or only narrows the flags of the one already there.
 */
#include "OrvaneClient/Templates/TemplateSchemaMerge.h"

namespace orvane {

QList<SchemaFieldEntry> TemplateSchemaMerge::mergedEntries(const QList<UserTemplate>& templates)
{
    QList<SchemaFieldEntry> merged;
    for (const UserTemplate& t : templates) {
        if (!t.inputSchema)
            continue;
        for (const SchemaFieldEntry& entry : *t.inputSchema) {
            if (!entry.field.isFormField())
                continue;
            auto seen = std::find_if(merged.begin(), merged.end(), [&](const SchemaFieldEntry& e) { return e.key == entry.key; });
            if (seen == merged.end()) {
                merged.append(entry);
                continue;
            }
            // A missing flag counts as false, so true followed by none gives false, and no later
            // entry can turn it back. An entry met once keeps its flags as read, none included.
            seen->field.optional = seen->field.optional.value_or(false) && entry.field.optional.value_or(false);
            seen->field.advanced = seen->field.advanced.value_or(false) && entry.field.advanced.value_or(false);
        }
    }
    return merged;
}

} // namespace orvane
