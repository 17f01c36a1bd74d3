#pragma once

#include "OrvaneClient/Templates/FieldValue.h"
#include "OrvaneClient/Templates/SchemaFieldEntry.h"

#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>
#include <QtGlobal>

namespace orvane {

// Which required template fields are still empty before notes can be made.
struct SessionFieldValidation {
    // The labels, in schema order, of the required form fields (string,
    // text, date, array, select) that have no usable value: none, an empty
    // list, or a text of only white space and line breaks. An attached
    // source (file, audio, document) is never required here.
    static QStringList missingRequiredLabels(const QList<SchemaFieldEntry>& schema, const QMap<QString, FieldValue>& fields);
    // "1 påkrevd felt gjenstår", else "<n> påkrevde felter gjenstår".
    static QString missingRequiredCaption(qint64 count);
};

} // namespace orvane
