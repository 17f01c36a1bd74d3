#pragma once

#include "OrvaneClient/Sharing/SharedNoteItem.h"

#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>

namespace orvane {

// One page of the notes shared with the user.
struct SharedWithMeResponse {
    QList<SharedNoteItem> items;
    // Absent: the number of items on this page.
    qint64 total = 0;

    static SharedWithMeResponse fromJson(const QJsonValue& value, const QString& path = {});
    QJsonObject toJson() const;

    friend bool operator==(const SharedWithMeResponse&, const SharedWithMeResponse&) = default;
};

} // namespace orvane
