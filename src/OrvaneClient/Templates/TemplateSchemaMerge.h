#pragma once

#include "OrvaneClient/Templates/SchemaFieldEntry.h"
#include "OrvaneClient/Templates/UserTemplate.h"

#include <QList>

namespace orvane {

// One form for several chosen templates.
struct TemplateSchemaMerge {
    // Every form-field key once, at its first occurrence; the first template
    // fixes type, label, placeholder and options, while optional and advanced
    // stay true only when every template naming the key says so.
    static QList<SchemaFieldEntry> mergedEntries(const QList<UserTemplate>& templates);
};

} // namespace orvane
