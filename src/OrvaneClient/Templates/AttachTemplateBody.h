#pragma once

#include <QJsonObject>
#include <QJsonValue>
#include <QString>

#include <optional>

namespace orvane {

// Asks the back-end to write a note from a user template for a session.
struct AttachTemplateBody {
    QString userTemplateId;
    // The system sends "auto_if_ready".
    std::optional<QString> generationMode;

    static AttachTemplateBody fromJson(const QJsonValue& value, const QString& path = {});
    QJsonObject toJson() const;

    friend bool operator==(const AttachTemplateBody&, const AttachTemplateBody&) = default;
};

} // namespace orvane
