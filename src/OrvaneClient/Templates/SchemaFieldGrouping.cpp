/*
 * Splits form fields into two lists through one shared filter, which keeps input order and puts
 * each form field in exactly one of them.
 */
#include "OrvaneClient/Templates/SchemaFieldGrouping.h"

namespace orvane {

namespace {

QList<SchemaFieldEntry> formEntries(const QList<SchemaFieldEntry>& entries, bool advanced)
{
    QList<SchemaFieldEntry> kept;
    for (const SchemaFieldEntry& entry : entries) {
        // An absent advanced flag compares as false here, so such a field is basic.
        if (entry.field.isFormField() && entry.field.isAdvanced() == advanced)
            kept.append(entry);
    }
    return kept;
}

} // namespace

QList<SchemaFieldEntry> SchemaFieldGrouping::basicEntries(const QList<SchemaFieldEntry>& entries)
{
    return formEntries(entries, false);
}

QList<SchemaFieldEntry> SchemaFieldGrouping::advancedEntries(const QList<SchemaFieldEntry>& entries)
{
    return formEntries(entries, true);
}

} // namespace orvane
