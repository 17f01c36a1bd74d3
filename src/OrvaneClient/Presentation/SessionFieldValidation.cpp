/*
 * Finds the required form fields that still lack a value and words the caption that counts them.
 * The schema drives the loop, so a value whose key is not in the schema has no effect.
 */
#include "OrvaneClient/Presentation/SessionFieldValidation.h"

#include "OrvaneClient/Wire/WireText.h"

#include <QCoreApplication>

using namespace Qt::StringLiterals;

namespace orvane {

QStringList SessionFieldValidation::missingRequiredLabels(const QList<SchemaFieldEntry>& schema,
                                                          const QMap<QString, FieldValue>& fields)
{
    QStringList missing;
    for (const SchemaFieldEntry& entry : schema) {
        if (!entry.field.isFormField() || !entry.field.isRequired())
            continue;
        const auto value = fields.constFind(entry.key);
        // Blanks and tabs fill nothing, while a line break does; a list of
        // blank texts still counts as content.
        const QString* text = value == fields.constEnd() ? nullptr : value->asString();
        // A value that is not a text is never blank; its own isEmpty() decides below.
        const bool blank = text ? WireText::trimmedWhitespace(*text).isEmpty() : false;
        // The end test must come first, since it keeps isEmpty() from being called on a missing
        // entry.
        if (value == fields.constEnd() || blank || value->isEmpty())
            missing.append(entry.field.label);
    }
    return missing;
}

QString SessionFieldValidation::missingRequiredCaption(qint64 count)
{
    if (count == 1)
        return QCoreApplication::translate("SessionFieldValidation", "1 påkrevd felt gjenstår");
    return QCoreApplication::translate("SessionFieldValidation", "%1 påkrevde felter gjenstår").arg(count);
}

} // namespace orvane
