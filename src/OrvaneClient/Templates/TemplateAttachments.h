#pragma once

#include "OrvaneClient/Templates/SchemaField.h"
#include "OrvaneClient/Templates/UserTemplate.h"

#include <QList>
#include <QStringList>

namespace orvane {

// The files and documents chosen templates ask for, which the desktop forms
// cannot take. An audio field is no attachment: the recording is the audio.
struct TemplateAttachments {
    // File and document fields of all schemas, in template and schema order;
    // a field named by two templates is listed twice.
    static QList<SchemaField> attachmentFields(const QList<UserTemplate>& templates);
    // Each distinct label once, in plain text order (code points, case-sensitive).
    static QStringList attachmentLabels(const QList<UserTemplate>& templates);
    // Whether any attachment field is not marked optional.
    static bool hasRequiredAttachment(const QList<UserTemplate>& templates);
};

} // namespace orvane
