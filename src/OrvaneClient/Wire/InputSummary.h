#pragma once

#include <QJsonObject>
#include <QJsonValue>
#include <QString>

#include <optional>

namespace orvane {

// The answer to the input creation.
struct InputSummary {
    QString id;
    std::optional<QString> sessionId;
    std::optional<QString> contentType;
    // The status word exactly as sent.
    std::optional<QString> status;

    static InputSummary fromJson(const QJsonValue& value, const QString& path = {});
    QJsonObject toJson() const;
};

} // namespace orvane
