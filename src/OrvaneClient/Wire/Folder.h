#pragma once

#include <QJsonObject>
#include <QJsonValue>
#include <QString>

namespace orvane {

// A folder in which the user files sessions; compared by id where needed.
struct Folder {
    QString id;
    QString name;
    qint64 noteCount = 0;

    static Folder fromJson(const QJsonValue& value, const QString& path = {});
    QJsonObject toJson() const;
};

} // namespace orvane
