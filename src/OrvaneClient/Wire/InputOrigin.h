#pragma once

#include <QJsonValue>
#include <QString>

#include <optional>

namespace orvane {

// The kind of client that created an input; matched exactly.
enum class InputOrigin { macApp, iosApp };

struct InputOrigins {
    static std::optional<InputOrigin> fromRawValue(const QString& text);
    static QString rawValue(InputOrigin origin);
    // Any other text, or a value that is not a text, fails.
    static InputOrigin fromJson(const QJsonValue& value, const QString& path = {});
};

} // namespace orvane
