#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>

#include <optional>

namespace orvane {

// Turning answer bytes into JSON and wire values into bytes. A body that is
// not UTF-8 or not JSON fails with a WireDecodingError (dataCorrupted) that
// says which, so the caller reports it instead of reading garbage.
struct WireJson {
    // The top-level object or array of a body.
    static QJsonValue parse(const QByteArray& body);

    // T::fromJson(value, path) of the parsed body.
    template <typename T>
    static T decode(const QByteArray& body)
    {
        return T::fromJson(parse(body), QString());
    }

    static QByteArray encode(const QJsonValue& value);

    static void putOptional(QJsonObject& object, const QString& key, const std::optional<QString>& value)
    {
        if (value)
            object.insert(key, *value);
    }
    static void putOptional(QJsonObject& object, const QString& key, const std::optional<qint64>& value)
    {
        if (value)
            object.insert(key, *value);
    }
    static void putOptional(QJsonObject& object, const QString& key, const std::optional<bool>& value)
    {
        if (value)
            object.insert(key, *value);
    }
};

} // namespace orvane
