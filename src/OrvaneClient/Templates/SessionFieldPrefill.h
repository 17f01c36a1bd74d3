#pragma once

#include "OrvaneClient/Templates/FieldValue.h"
#include "OrvaneClient/Templates/SchemaFieldEntry.h"

#include <QDateTime>
#include <QList>
#include <QMap>
#include <QString>

namespace orvane {

// The values a template form opens with.
struct SessionFieldPrefill {
    // What the user typed wins over the session's stored value, which wins
    // over the date default; stored values of keys outside the schema are
    // not copied.
    static QMap<QString, FieldValue> values(const QMap<QString, FieldValue>& entered, const QMap<QString, FieldValue>& stored,
                                            const QList<SchemaFieldEntry>& schema, const QDateTime& day);
};

} // namespace orvane
