/*
 * Gives typed access to the members of one JSON object and throws a WireDecodingError that names
 * the exact place when a value does not fit. The static readers check a single value, and the
 * keyed methods combine them with a rule for absence: required, optional, or optional with a
 * default. A key that is missing and one that holds null both count as absent, though a required
 * key reports them as different errors. The path given at construction is the prefix for every key
 * named in an error.
 */
#include "OrvaneClient/Wire/WireObject.h"

#include <cmath>

namespace orvane {

namespace {

// Words for the "but found" part of a mismatch message; an undefined value leaves the switch and
// reads as "nothing".
QString typeName(const QJsonValue& value)
{
    switch (value.type()) {
    case QJsonValue::Null:
        return QStringLiteral("null");
    case QJsonValue::Bool:
        return QStringLiteral("a boolean");
    case QJsonValue::Double:
        return QStringLiteral("a number");
    case QJsonValue::String:
        return QStringLiteral("a string");
    case QJsonValue::Array:
        return QStringLiteral("an array");
    case QJsonValue::Object:
        return QStringLiteral("an object");
    case QJsonValue::Undefined:
        break;
    }
    return QStringLiteral("nothing");
}

} // namespace

// A value that is not an object throws here, so the other methods can rely on m_object holding the
// real members.
WireObject::WireObject(const QJsonValue& value, QString path) : m_path(std::move(path))
{
    if (!value.isObject())
        typeMismatch(m_path, QStringLiteral("an object"), value);
    m_object = value.toObject();
}

// At the root, where the path is empty, "status" stays "status"; below "items[2]" it becomes
// "items[2].status".
QString WireObject::pathOf(const QString& key) const
{
    return m_path.isEmpty() ? key : m_path + QLatin1Char('.') + key;
}

// Path "items" and index 2 give "items[2]".
QString WireObject::elementPath(const QString& path, qsizetype index)
{
    return path + QLatin1Char('[') + QString::number(index) + QLatin1Char(']');
}

// Throws on every call, and the readers depend on that: if it returned, they would go on and hand
// out Qt's default value for the wrong type.
void WireObject::typeMismatch(const QString& path, const QString& expected, const QJsonValue& found)
{
    throw WireDecodingError(WireDecodingError::Kind::typeMismatch, path,
                            QStringLiteral("Expected ") + expected + QStringLiteral(" but found ") + typeName(found) +
                                QStringLiteral(" instead."));
}

bool WireObject::isAbsent(const QString& key) const
{
    const auto it = m_object.constFind(key);
    return it == m_object.constEnd() || it->isNull();
}

// Keeps the two forms of absence apart for the error: keyNotFound for a missing key, valueNotFound
// for a null.
void WireObject::requirePresent(const QString& key) const
{
    const auto it = m_object.constFind(key);
    if (it == m_object.constEnd())
        throw WireDecodingError(WireDecodingError::Kind::keyNotFound, pathOf(key),
                                QStringLiteral("No value associated with key \"") + key + QStringLiteral("\"."));
    if (it->isNull())
        throw WireDecodingError(WireDecodingError::Kind::valueNotFound, pathOf(key),
                                QStringLiteral("Expected a value but found null instead."));
}

// No conversion takes place, so the number 5 is a mismatch and not "5"; an empty string is
// accepted.
QString WireObject::readString(const QJsonValue& value, const QString& path)
{
    if (!value.isString())
        typeMismatch(path, QStringLiteral("a string"), value);
    return value.toString();
}

qint64 WireObject::readInt64(const QJsonValue& value, const QString& path)
{
    if (!value.isDouble())
        typeMismatch(path, QStringLiteral("a 64-bit integer"), value);
    // toInteger answers only for whole numbers that fit, so a fraction or a
    // number beyond 64 bits is told apart from a real zero by its double.
    const qint64 whole = value.toInteger(0);
    // For 2.5 the integer is the fallback 0 while the double is 2.5, so it throws; for a sent 0
    // both are zero and 0 is returned.
    if (whole == 0 && value.toDouble() != 0.0) {
        // The kind is dataCorrupted because the type, a number, is right and only its value cannot
        // be used; 17 digits are enough to identify the double exactly.
        throw WireDecodingError(WireDecodingError::Kind::dataCorrupted, path,
                                QStringLiteral("Parsed JSON number <") + QString::number(value.toDouble(), 'g', 17) +
                                    QStringLiteral("> does not fit in a 64-bit integer."));
    }
    return whole;
}

bool WireObject::readBool(const QJsonValue& value, const QString& path)
{
    if (!value.isBool())
        typeMismatch(path, QStringLiteral("a boolean"), value);
    return value.toBool();
}

QJsonArray WireObject::readArrayValue(const QJsonValue& value, const QString& path)
{
    if (!value.isArray())
        typeMismatch(path, QStringLiteral("an array"), value);
    return value.toArray();
}

// Passes readString as the element reader, which itself refuses null and numbers.
QStringList WireObject::readStringList(const QJsonValue& value, const QString& path)
{
    return readArray<QString>(value, path, &WireObject::readString);
}

QString WireObject::requiredString(const QString& key) const
{
    return required(key, &WireObject::readString);
}

std::optional<QString> WireObject::optionalString(const QString& key) const
{
    return optional(key, &WireObject::readString);
}

// The default replaces absence only: an empty string that was sent is kept, and a value of another
// type still throws.
QString WireObject::string(const QString& key, const QString& whenAbsent) const
{
    return optionalString(key).value_or(whenAbsent);
}

// Goes round readString on purpose of its result: a number, an object or a null gives none where
// optionalString would throw on the first two. A missing key yields an undefined value, which is
// not a string either.
std::optional<QString> WireObject::lenientString(const QString& key) const
{
    const QJsonValue v = m_object.value(key);
    if (!v.isString())
        return std::nullopt;
    return v.toString();
}

qint64 WireObject::requiredInt64(const QString& key) const
{
    return required(key, &WireObject::readInt64);
}

std::optional<qint64> WireObject::optionalInt64(const QString& key) const
{
    return optional(key, &WireObject::readInt64);
}

// A sent 0 is kept even when whenAbsent is another number.
qint64 WireObject::int64(const QString& key, qint64 whenAbsent) const
{
    return optionalInt64(key).value_or(whenAbsent);
}

bool WireObject::requiredBool(const QString& key) const
{
    return required(key, &WireObject::readBool);
}

std::optional<bool> WireObject::optionalBool(const QString& key) const
{
    return optional(key, &WireObject::readBool);
}

// Accepts only a JSON boolean, so 0, 1 or "true" throws instead of being converted.
bool WireObject::boolean(const QString& key, bool whenAbsent) const
{
    return optionalBool(key).value_or(whenAbsent);
}

std::optional<QStringList> WireObject::optionalStringList(const QString& key) const
{
    return optional(key, &WireObject::readStringList);
}

// Makes an absent list and an empty one look alike; a caller that must tell them apart needs
// optionalStringList.
QStringList WireObject::stringList(const QString& key) const
{
    return optionalStringList(key).value_or(QStringList());
}

} // namespace orvane
