/*
 * Describes a dictionary pack as a value, with its contents and whether the user is subscribed to
 * it.
 */
#pragma once

#include "OrvaneClient/Wire/PackCorrection.h"

#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>
#include <QStringList>

namespace orvane {

// A subscribable collection of terms and corrections.
struct DictionaryPack {
    QString id;
    QString name;
    QString description;
    QString author;
    QString icon = QStringLiteral("book");
    QString version;
    QStringList terms;
    QList<PackCorrection> corrections;
    // Absent: the number of terms plus corrections.
    qint64 entryCount = 0;
    bool isSubscribed = false;

    // Changes only a copy; nothing is sent to the back-end, so this pack and the server stay as
    // they were.
    DictionaryPack settingSubscribed(bool subscribed) const
    {
        DictionaryPack copy = *this;
        copy.isSubscribed = subscribed;
        return copy;
    }

    static DictionaryPack fromJson(const QJsonValue& value, const QString& path = {});
    QJsonObject toJson() const;

    // Includes the subscription flag, so a pack differs from its own toggled copy.
    friend bool operator==(const DictionaryPack&, const DictionaryPack&) = default;
};

} // namespace orvane
