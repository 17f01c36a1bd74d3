#pragma once

#include <QVariant>

#include <optional>

namespace orvane {

// How the store lists hand item fields to QML.
struct StoreRoles {
    // An absent value is an invalid variant, which QML reads as undefined.
    template <typename T>
    static QVariant optional(const std::optional<T>& value)
    {
        return value ? QVariant::fromValue(*value) : QVariant();
    }
};

} // namespace orvane
