/*
 * Collects the file and document fields of the given templates and answers questions about them.
 * One method gathers the fields, and the label list and the required check both build on it, so
 * they agree on what counts as an attachment.
 */
#include "OrvaneClient/Templates/TemplateAttachments.h"

#include "OrvaneClient/Wire/WireText.h"

#include <algorithm>

namespace orvane {

QList<SchemaField> TemplateAttachments::attachmentFields(const QList<UserTemplate>& templates)
{
    QList<SchemaField> fields;
    for (const UserTemplate& t : templates) {
        if (!t.inputSchema)
            continue;
        for (const SchemaFieldEntry& entry : *t.inputSchema) {
            const auto type = entry.field.type;
            if (type == SchemaField::FieldType::file || type == SchemaField::FieldType::document)
                fields.append(entry.field);
        }
    }
    return fields;
}

QStringList TemplateAttachments::attachmentLabels(const QList<UserTemplate>& templates)
{
    QStringList labels;
    for (const SchemaField& field : attachmentFields(templates)) {
        // Labels that differ only in how an accented letter is encoded count as one, and the first
        // spelling met is kept.
        const bool seen = std::any_of(labels.cbegin(), labels.cend(),
                                      [&](const QString& l) { return WireText::canonicallyEqual(l, field.label); });
        if (!seen)
            labels.append(field.label);
    }
    std::sort(labels.begin(), labels.end(), &WireText::codePointLess);
    return labels;
}

bool TemplateAttachments::hasRequiredAttachment(const QList<UserTemplate>& templates)
{
    const QList<SchemaField> fields = attachmentFields(templates);
    // With no attachment fields this is false, and a field with no optional flag counts as
    // required.
    return std::any_of(fields.cbegin(), fields.cend(), [](const SchemaField& f) { return f.isRequired(); });
}

} // namespace orvane
