#pragma once

#include <QJsonObject>
#include <QJsonValue>
#include <QString>

#include <optional>

namespace orvane {

// The server's current state of one input.
struct InputState {
    QString inputId;
    // As sent; readers make an InputStatus of it.
    QString status;
    std::optional<qint64> recoverableInSeconds;

    static InputState fromJson(const QJsonValue& value, const QString& path = {});
    QJsonObject toJson() const;
};

} // namespace orvane
