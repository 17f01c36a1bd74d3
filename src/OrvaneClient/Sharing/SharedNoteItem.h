/*
 * Declares a value type for one entry of the shared-with-me list, converted from and to JSON. The
 * titles, sharer, date and group are optionals, which keeps an absent text apart from an empty
 * one.
 */
#pragma once

#include "OrvaneClient/Sharing/ShareTargetType.h"

#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>

#include <optional>

namespace orvane {

// One note shared with the user.
struct SharedNoteItem {
    QString noteID;
    std::optional<QString> noteTitle;
    QString sessionID;
    std::optional<QString> sessionTitle;
    ShareTargetType shareType;
    std::optional<QString> sharedByName;
    std::optional<QString> sharedAt;
    std::optional<QString> groupName;

    static SharedNoteItem fromJson(const QJsonValue& value, const QString& path = {});
    QJsonObject toJson() const;

    friend bool operator==(const SharedNoteItem&, const SharedNoteItem&) = default;
};

} // namespace orvane
