#pragma once

#include <QJsonObject>
#include <QJsonValue>
#include <QString>

#include <optional>

namespace orvane {

// The back-end's answer to a session creation.
struct SessionSummary {
    QString id;
    std::optional<QString> title;
    std::optional<QString> language;

    static SessionSummary fromJson(const QJsonValue& value, const QString& path = {});
    QJsonObject toJson() const;
};

} // namespace orvane
