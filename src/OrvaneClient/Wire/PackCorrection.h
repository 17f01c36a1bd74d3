#pragma once

#include <QJsonObject>
#include <QJsonValue>
#include <QString>

namespace orvane {

// One correction inside a dictionary pack (camelCase keys).
struct PackCorrection {
    QString original;
    QString replacement;
    // Unlike the user's entries, a pack correction is case-sensitive unless
    // it says otherwise.
    bool caseSensitive = true;

    static PackCorrection fromJson(const QJsonValue& value, const QString& path = {});
    QJsonObject toJson() const;

    friend bool operator==(const PackCorrection&, const PackCorrection&) = default;
};

} // namespace orvane
