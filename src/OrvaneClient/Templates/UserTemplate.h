#pragma once

#include "OrvaneClient/Templates/SchemaFieldEntry.h"

#include <QJsonValue>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace orvane {

// A template of the user's collection.
struct UserTemplate {
    QString id;
    QString name;
    std::optional<QString> description;
    QString type = QStringLiteral("custom");
    std::optional<QString> icon;
    bool isFavorite = false;
    qint64 useCount = 0;
    std::optional<QString> lastUsedAt;
    std::optional<QStringList> acceptedInputTypes;
    // Fields that could not be read are left out. The JSON reader does not
    // keep key order; withFieldOrder restores it.
    std::optional<QList<SchemaFieldEntry>> inputSchema;
    std::optional<QString> category;
    std::optional<QString> slug;

    // A copy whose schema entries follow order: named keys first, each taking
    // the first unplaced entry with that key; the rest keep their order.
    UserTemplate withFieldOrder(const std::optional<QStringList>& order) const;

    static UserTemplate fromJson(const QJsonValue& value, const QString& path = {});

    friend bool operator==(const UserTemplate&, const UserTemplate&) = default;
};

} // namespace orvane
