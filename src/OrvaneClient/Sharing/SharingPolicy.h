/*
 * Declares the value type for an organisation's sharing settings, with JSON conversion both ways
 * and member-wise equality.
 */
#pragma once

#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>

#include <optional>

namespace orvane {

// The organisation's sharing settings; all four are required.
struct SharingPolicy {
    // False until read; SharesPresentation::panelState takes this flag over only when it is given
    // a policy.
    bool allowPublicLinks = false;
    bool allowExternalEmail = false;
    bool allowInternalSharing = false;
    QString defaultInternalPermission;

    static SharingPolicy fromJson(const QJsonValue& value, const QString& path = {});
    QJsonObject toJson() const;

    friend bool operator==(const SharingPolicy&, const SharingPolicy&) = default;
};

} // namespace orvane
