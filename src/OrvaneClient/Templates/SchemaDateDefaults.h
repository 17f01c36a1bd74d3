#pragma once

#include "OrvaneClient/Templates/FieldValue.h"
#include "OrvaneClient/Templates/SchemaFieldEntry.h"

#include <QDateTime>
#include <QList>
#include <QMap>
#include <QString>

namespace orvane {

// Date fields that have no value yet start at the given day.
struct SchemaDateDefaults {
    // Every date field of the schema without a value gets the local calendar
    // day of `day`; a value already there stays, an empty text included, and
    // so do values of keys outside the schema.
    static QMap<QString, FieldValue> apply(QMap<QString, FieldValue> values, const QList<SchemaFieldEntry>& schema,
                                           const QDateTime& day);
};

} // namespace orvane
