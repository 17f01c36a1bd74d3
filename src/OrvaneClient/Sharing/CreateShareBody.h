/*
 * Declares the plain value that is written out as JSON to create a share; it has no reader.
 */
#pragma once

#include "OrvaneClient/Sharing/ShareTargetType.h"

#include <QJsonObject>
#include <QString>

#include <optional>

namespace orvane {

// The body that creates a share.
struct CreateShareBody {
    // Left unset, this is the unknown type with an empty text.
    ShareTargetType targetType;
    std::optional<QString> targetID;
    std::optional<QString> permission;

    QJsonObject toJson() const;

    friend bool operator==(const CreateShareBody&, const CreateShareBody&) = default;
};

} // namespace orvane
