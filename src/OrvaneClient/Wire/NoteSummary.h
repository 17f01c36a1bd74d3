#pragma once

#include "OrvaneClient/Wire/NoteStatus.h"

#include <QJsonObject>
#include <QJsonValue>
#include <QString>

#include <optional>

namespace orvane {

// One note of a session detail, and the note made by attaching a template.
struct NoteSummary {
    QString id;
    std::optional<QString> userTemplateId;
    NoteStatus status;

    static NoteSummary fromJson(const QJsonValue& value, const QString& path = {});
    QJsonObject toJson() const;

    friend bool operator==(const NoteSummary&, const NoteSummary&) = default;
};

} // namespace orvane
