#pragma once

#include "OrvaneClient/Sharing/ShareTarget.h"

#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>

#include <optional>

namespace orvane {

// The answer of the share-target search; one bad target fails it.
struct ShareTargetsResponse {
    QList<ShareTarget> targets;

    static ShareTargetsResponse fromJson(const QJsonValue& value, const QString& path = {});
    QJsonObject toJson() const;

    friend bool operator==(const ShareTargetsResponse&, const ShareTargetsResponse&) = default;
};

} // namespace orvane
