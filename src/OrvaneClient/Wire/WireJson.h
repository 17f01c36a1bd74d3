#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>

#include <optional>
#include <utility>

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

    // A key and its value already written by encode() or encodeObject().
    using EncodedMember = std::pair<QString, QByteArray>;
    // One JSON object with its members in the given order, which a
    // QJsonObject would sort. Keys are escaped like any JSON string; a key
    // given twice keeps its first value, so no reader can pick another.
    static QByteArray encodeObject(const QList<EncodedMember>& members);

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
