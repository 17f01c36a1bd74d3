#pragma once

#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>

#include <optional>

namespace orvane {

// Another note of a shared note's session.
struct SharedSessionNote {
    QString noteID;
    std::optional<QString> noteTitle;

    static SharedSessionNote fromJson(const QJsonValue& value, const QString& path = {});
    QJsonObject toJson() const;

    friend bool operator==(const SharedSessionNote&, const SharedSessionNote&) = default;
};

} // namespace orvane
