#pragma once

#include "OrvaneClient/Templates/SchemaFieldEntry.h"

#include <QList>

namespace orvane {

// Which form fields show directly and which wait behind the advanced toggle.
// Attachment fields are in neither group: no form shows them.
struct SchemaFieldGrouping {
    static QList<SchemaFieldEntry> basicEntries(const QList<SchemaFieldEntry>& entries);
    static QList<SchemaFieldEntry> advancedEntries(const QList<SchemaFieldEntry>& entries);
};

} // namespace orvane
