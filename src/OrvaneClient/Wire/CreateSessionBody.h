#pragma once

#include "OrvaneClient/Templates/FieldValue.h"

#include <QJsonObject>
#include <QJsonValue>
#include <QMap>
#include <QString>

#include <optional>

namespace orvane {

// The body of the session creation.
struct CreateSessionBody {
    std::optional<QString> title;
    // The recording starters send "no".
    QString language;
    std::optional<QMap<QString, FieldValue>> fields;

    static CreateSessionBody fromJson(const QJsonValue& value, const QString& path = {});
    QJsonObject toJson() const;
};

} // namespace orvane
