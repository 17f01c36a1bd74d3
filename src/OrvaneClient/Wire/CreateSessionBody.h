#pragma once

#include "OrvaneClient/Templates/FieldValue.h"

#include <QByteArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>

#include <optional>
#include <utility>

namespace orvane {

// The body of the session creation.
struct CreateSessionBody {
    // The entered values in the order of the template's schema, which the
    // back-end keeps as the session's field order.
    using Fields = QList<std::pair<QString, FieldValue>>;

    std::optional<QString> title;
    // The recording starters send "no".
    QString language;
    std::optional<Fields> fields;

    static CreateSessionBody fromJson(const QJsonValue& value, const QString& path = {});
    // The keys of "fields" come out sorted, as in any QJsonObject.
    QJsonObject toJson() const;
    // The bytes that go on the wire: toJson() with "fields" written in
    // their given order.
    QByteArray encoded() const;
};

} // namespace orvane
