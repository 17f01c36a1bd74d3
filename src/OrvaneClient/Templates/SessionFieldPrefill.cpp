/*
 * Builds a form's opening values in layers, starting from the entered ones, then adding stored
 * ones, then date defaults; each layer fills only keys that are still absent.
 */
#include "OrvaneClient/Templates/SessionFieldPrefill.h"

#include "OrvaneClient/Templates/SchemaDateDefaults.h"

namespace orvane {

QMap<QString, FieldValue> SessionFieldPrefill::values(const QMap<QString, FieldValue>& entered,
                                                      const QMap<QString, FieldValue>& stored,
                                                      const QList<SchemaFieldEntry>& schema, const QDateTime& day)
{
    QMap<QString, FieldValue> result = entered;
    for (const SchemaFieldEntry& entry : schema) {
        // Presence decides, not content: a field the user cleared to an empty text keeps it, even
        // when a stored value exists.
        if (result.contains(entry.key))
            continue;
        if (const auto it = stored.constFind(entry.key); it != stored.constEnd())
            result.insert(entry.key, it.value());
    }
    return SchemaDateDefaults::apply(std::move(result), schema, day);
}

} // namespace orvane
