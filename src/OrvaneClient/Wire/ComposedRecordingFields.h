#pragma once

#include "OrvaneClient/Templates/FieldValue.h"
#include "OrvaneClient/Templates/UserTemplate.h"
#include "OrvaneClient/Wire/CreateSessionBody.h"

#include <QList>
#include <QMap>
#include <QString>

namespace orvane {

// Which entered values a recording started with chosen templates sends.
struct ComposedRecordingFields {
    // Keeps, unchanged, the non-empty values whose key is a form field of
    // the merged schema of the chosen templates, in that schema's order.
    static CreateSessionBody::Fields compose(const QMap<QString, FieldValue>& entered, const QList<UserTemplate>& templates);
};

} // namespace orvane
