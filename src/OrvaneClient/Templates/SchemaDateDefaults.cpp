/*
 * Fills in missing dates by walking the schema and adding the day's text under each absent date
 * key; the map arrives by value, so the caller's own stays unchanged.
 */
#include "OrvaneClient/Templates/SchemaDateDefaults.h"

#include "OrvaneClient/Templates/SchemaFieldDates.h"

namespace orvane {

QMap<QString, FieldValue> SchemaDateDefaults::apply(QMap<QString, FieldValue> values, const QList<SchemaFieldEntry>& schema,
                                                    const QDateTime& day)
{
    for (const SchemaFieldEntry& entry : schema) {
        if (entry.field.type == SchemaField::FieldType::date && !values.contains(entry.key))
            values.insert(entry.key, FieldValue::string(SchemaFieldDates::string(day)));
    }
    return values;
}

} // namespace orvane
