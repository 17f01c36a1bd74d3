/*
 * Holds the values sent when an input is created, of which only the session id and the title may
 * be absent.
 */
#pragma once

#include "OrvaneClient/Wire/InputOrigin.h"

#include <QJsonObject>
#include <QJsonValue>
#include <QString>

#include <optional>

namespace orvane {

// The body of the input creation.
struct CreateInputBody {
    std::optional<QString> sessionId;
    std::optional<QString> title;
    QString language;
    QString label;
    QString contentType;
    // Applies to a body built in code; fromJson requires the key and overwrites it.
    InputOrigin origin = InputOrigin::macApp;

    static CreateInputBody fromJson(const QJsonValue& value, const QString& path = {});
    QJsonObject toJson() const;
};

} // namespace orvane
