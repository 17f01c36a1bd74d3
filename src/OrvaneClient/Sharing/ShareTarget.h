#pragma once

#include "OrvaneClient/Sharing/ShareTargetType.h"

#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>

#include <optional>

namespace orvane {

// One person, group or address a note can be shared with.
struct ShareTarget {
    ShareTargetType type;
    QString id;
    QString name;
    std::optional<QString> email;

    static ShareTarget fromJson(const QJsonValue& value, const QString& path = {});
    QJsonObject toJson() const;

    friend bool operator==(const ShareTarget&, const ShareTarget&) = default;
};

} // namespace orvane
