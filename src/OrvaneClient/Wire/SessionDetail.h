#pragma once

#include "OrvaneClient/Presentation/SessionPresentation.h"
#include "OrvaneClient/Templates/FieldValue.h"
#include "OrvaneClient/Wire/NoteSummary.h"

#include <QJsonValue>
#include <QList>
#include <QMap>
#include <QString>

#include <optional>

namespace orvane {

// One session as GET on the session answers it; only ever read.
struct SessionDetail {
    // None when "fields" is absent or not an object; values that are not a
    // text or a list of texts are left out.
    std::optional<QMap<QString, FieldValue>> fields;
    QList<NoteSummary> notes;
    SessionPresentation presentation;

    static SessionDetail fromJson(const QJsonValue& value, const QString& path = {});

    friend bool operator==(const SessionDetail&, const SessionDetail&) = default;
};

} // namespace orvane
