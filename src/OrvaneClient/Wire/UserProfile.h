/*
 * Declares the value type for the signed-in user, in which only the id is sure to be filled after
 * reading.
 */
#pragma once

#include <QJsonObject>
#include <QJsonValue>
#include <QString>

#include <optional>

namespace orvane {

// The signed-in user.
struct UserProfile {
    QString id;
    std::optional<QString> email;
    std::optional<QString> name;

    static UserProfile fromJson(const QJsonValue& value, const QString& path = {});
    QJsonObject toJson() const;

    friend bool operator==(const UserProfile&, const UserProfile&) = default;
};

} // namespace orvane
