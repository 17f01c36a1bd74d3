#pragma once

#include <QJsonValue>
#include <QVariant>

#include <optional>

namespace orvane {

// How the user defaults keep a value's type in JSON: bytes, doubles that JSON
// would read back as integers or null, and objects that look like a tag are
// wrapped in a one-member tag object ("$bytes", "$double", "$object");
// everything else is plain JSON.
struct UserDefaultsCoding {
    // Null removes a key at the top level; inside a collection it is kept.
    static bool isNullValue(const QVariant& value);
    // Nullopt for a type the store cannot keep.
    static std::optional<QJsonValue> encode(const QVariant& value);
    // Any integral number reads as a qint64, a tag as the value it wraps.
    static QVariant decode(const QJsonValue& value);
    // Exact equality, type included: QJsonValue's own operator== compares all
    // numbers as doubles, which would miss a change beyond 2^53.
    static bool sameStored(const QJsonValue& a, const QJsonValue& b);
};

} // namespace orvane
