/*
 * Converts between QVariant and the JSON form kept on disk. encode() chooses the form by the
 * variant's type and recurses through lists and maps, where one item it cannot store fails the
 * whole value. decode() goes the other way by JSON type and looks for a tag in one-member objects;
 * a tag with malformed content is read as an ordinary map. sameStored() compares two encoded
 * forms, so it relies on the tags to tell types apart.
 */
#include "OrvanePlatform/UserDefaultsCoding.h"

#include <QCborValue>
#include <QJsonArray>
#include <QJsonObject>
#include <QLocale>

#include <cmath>
#include <limits>

namespace orvane {

namespace {

// These names are part of the file format: with a changed name, values in existing files would
// decode as plain maps.
const QString bytesTag = QStringLiteral("$bytes");
const QString doubleTag = QStringLiteral("$double");
const QString objectTag = QStringLiteral("$object");

QJsonValue asJson(const QVariant& value)
{
    switch (value.typeId()) {
    case QMetaType::QJsonArray:
        return value.value<QJsonArray>();
    case QMetaType::QJsonObject:
        return value.value<QJsonObject>();
    default:
        return value.value<QJsonValue>();
    }
}

QJsonValue encodeDouble(double d)
{
    // Integral and non-finite doubles would read back as integers (Qt's JSON
    // keeps any integral number as an integer, even one made from a double)
    // or as null; the tag keeps them doubles.
    if (std::isnan(d))
        return QJsonObject{{doubleTag, QStringLiteral("NaN")}};
    if (std::isinf(d))
        return QJsonObject{{doubleTag, d > 0 ? QStringLiteral("Infinity") : QStringLiteral("-Infinity")}};
    // -0.0 compares equal to 0.0, so only the sign bit tells them apart.
    if (d == 0 && std::signbit(d))
        return QJsonObject{{doubleTag, QStringLiteral("-0")}};
    // 2.0 becomes {"$double": "2"}, while 2.5 falls through and stays a plain number. The shortest
    // format still has enough digits to parse back to the same double.
    if (d == std::trunc(d))
        return QJsonObject{{doubleTag, QString::fromLatin1(QByteArray::number(d, 'g', QLocale::FloatingPointShortest))}};
    return QJsonValue(d);
}

std::optional<QJsonValue> encodeList(const QVariantList& list)
{
    QJsonArray array;
    for (const QVariant& item : list) {
        // encode() refuses a null, so it is handled here; it stays in the list to keep later items
        // at their index.
        if (UserDefaultsCoding::isNullValue(item)) {
            array.append(QJsonValue());
            continue;
        }
        auto encoded = UserDefaultsCoding::encode(item);
        if (!encoded)
            return std::nullopt;
        array.append(*encoded);
    }
    return array;
}

template <typename Map>
std::optional<QJsonValue> encodeMap(const Map& map)
{
    QJsonObject object;
    for (auto it = map.cbegin(); it != map.cend(); ++it) {
        if (UserDefaultsCoding::isNullValue(it.value())) {
            object.insert(it.key(), QJsonValue());
            continue;
        }
        auto encoded = UserDefaultsCoding::encode(it.value());
        if (!encoded)
            return std::nullopt;
        object.insert(it.key(), *encoded);
    }
    // A map {"$bytes": "x"} is stored as {"$object": {"$bytes": "x"}}, or decode() would take it
    // for bytes. A map with two or more members needs no wrapping, since decode() looks for tags
    // only in objects with one.
    if (object.size() == 1 && object.begin().key().startsWith(QLatin1Char('$')))
        return QJsonObject{{objectTag, object}};
    return object;
}

// QJsonValue reports Double for integers and fractions alike; the CBOR form keeps the two apart.
bool isInteger(const QJsonValue& value)
{
    return QCborValue::fromJsonValue(value).isInteger();
}

std::optional<double> parseTaggedDouble(const QJsonValue& text)
{
    if (!text.isString())
        return std::nullopt;
    const QString s = text.toString();
    if (s == QLatin1String("NaN"))
        return std::numeric_limits<double>::quiet_NaN();
    if (s == QLatin1String("Infinity"))
        return std::numeric_limits<double>::infinity();
    if (s == QLatin1String("-Infinity"))
        return -std::numeric_limits<double>::infinity();
    bool ok = false;
    const double d = s.toLatin1().toDouble(&ok);
    if (!ok)
        return std::nullopt;
    return d;
}

// Decodes the members but does not test the object itself for a tag. This is how the content of
// "$object" comes back as a plain map.
QVariantMap decodeMembers(const QJsonObject& object)
{
    QVariantMap map;
    for (auto it = object.begin(); it != object.end(); ++it)
        map.insert(it.key(), UserDefaultsCoding::decode(it.value()));
    return map;
}

} // namespace

bool UserDefaultsCoding::isNullValue(const QVariant& value)
{
    if (!value.isValid() || value.typeId() == QMetaType::Nullptr)
        return true;
    // A variant holding a JSON null is itself valid, so the test has to look inside.
    if (value.typeId() == QMetaType::QJsonValue) {
        const QJsonValue json = value.value<QJsonValue>();
        return json.isNull() || json.isUndefined();
    }
    return false;
}

std::optional<QJsonValue> UserDefaultsCoding::encode(const QVariant& value)
{
    switch (value.typeId()) {
    case QMetaType::Bool:
        return QJsonValue(value.toBool());
    case QMetaType::Char:
    case QMetaType::SChar:
    case QMetaType::UChar:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Long:
    case QMetaType::LongLong:
        return QJsonValue(value.toLongLong());
    case QMetaType::ULong:
    case QMetaType::ULongLong: {
        const qulonglong u = value.toULongLong();
        // 9223372036854775807 is the largest value kept; one more would turn negative in the
        // qint64 cast.
        if (u > qulonglong(std::numeric_limits<qint64>::max()))
            return std::nullopt;
        return QJsonValue(qint64(u));
    }
    // A float is widened and reads back as a double.
    case QMetaType::Float:
    case QMetaType::Double:
        return encodeDouble(value.toDouble());
    case QMetaType::QString:
        return QJsonValue(value.toString());
    case QMetaType::QByteArray:
        return QJsonObject{{bytesTag, QString::fromLatin1(value.toByteArray().toBase64())}};
    case QMetaType::QStringList:
    case QMetaType::QVariantList:
        return encodeList(value.toList());
    case QMetaType::QVariantMap:
        return encodeMap(value.toMap());
    case QMetaType::QVariantHash:
        return encodeMap(value.toHash());
    // The result is a plain variant that goes through the cases above, so a JSON object that looks
    // like a tag is wrapped too.
    case QMetaType::QJsonValue:
    case QMetaType::QJsonArray:
    case QMetaType::QJsonObject: {
        // Through QCborValue so integers stay integers.
        return encode(QCborValue::fromJsonValue(asJson(value)).toVariant());
    }
    default:
        return std::nullopt;
    }
}

QVariant UserDefaultsCoding::decode(const QJsonValue& value)
{
    switch (value.type()) {
    case QJsonValue::Bool:
        return value.toBool();
    case QJsonValue::Double:
        if (isInteger(value))
            return QVariant::fromValue<qint64>(value.toInteger());
        return value.toDouble();
    case QJsonValue::String:
        return value.toString();
    case QJsonValue::Array: {
        QVariantList list;
        for (const QJsonValue& item : value.toArray())
            list.append(decode(item));
        return list;
    }
    case QJsonValue::Object: {
        const QJsonObject object = value.toObject();
        if (object.size() == 1) {
            const auto only = object.begin();
            if (only.key() == bytesTag && only.value().isString()) {
                // Strict decoding makes bad base64 yield no bytes, and the object then falls
                // through to be read as a map.
                auto bytes =
                    QByteArray::fromBase64Encoding(only.value().toString().toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
                if (bytes)
                    return *bytes;
            } else if (only.key() == doubleTag) {
                if (auto d = parseTaggedDouble(only.value()))
                    return *d;
            } else if (only.key() == objectTag && only.value().isObject()) {
                return decodeMembers(only.value().toObject());
            }
        }
        return decodeMembers(object);
    }
    // A stored null stays a valid variant, distinct from the invalid one returned for an absent
    // key.
    case QJsonValue::Null:
        return QVariant::fromValue(nullptr);
    case QJsonValue::Undefined:
        break;
    }
    return {};
}

bool UserDefaultsCoding::sameStored(const QJsonValue& a, const QJsonValue& b)
{
    if (a.type() != b.type())
        return false;
    switch (a.type()) {
    case QJsonValue::Double: {
        const bool ai = isInteger(a);
        if (ai != isInteger(b))
            return false;
        // 9007199254740992 and 9007199254740993 are the same number as doubles, so integers are
        // compared as integers.
        return ai ? a.toInteger() == b.toInteger() : a.toDouble() == b.toDouble();
    }
    case QJsonValue::Array: {
        const QJsonArray x = a.toArray(), y = b.toArray();
        if (x.size() != y.size())
            return false;
        for (qsizetype i = 0; i < x.size(); ++i) {
            if (!sameStored(x.at(i), y.at(i)))
                return false;
        }
        return true;
    }
    // With equal sizes, finding each key of x in y proves the key sets equal. A NaN is compared
    // here as its tag's text, so it equals itself and setting it twice is no change.
    case QJsonValue::Object: {
        const QJsonObject x = a.toObject(), y = b.toObject();
        if (x.size() != y.size())
            return false;
        for (auto it = x.begin(); it != x.end(); ++it) {
            if (!y.contains(it.key()) || !sameStored(it.value(), y.value(it.key())))
                return false;
        }
        return true;
    }
    default:
        return a == b;
    }
}

} // namespace orvane
