#pragma once

#include "OrvaneClient/Wire/SessionListItem.h"

#include <QJsonValue>
#include <QList>
#include <QString>

namespace orvane {

// One page of sessions as the back-end returns it.
struct SessionListPage {
    QList<SessionListItem> items;
    qint64 total = 0;
    bool hasMore = false;

    // The list envelope: "items", "total" and "has_more" are all required;
    // a missing, null or mistyped one fails the whole page.
    static SessionListPage fromEnvelope(const QJsonValue& value, const QString& path = {});

    friend bool operator==(const SessionListPage&, const SessionListPage&) = default;
};

} // namespace orvane
