#include "OrvanePlatform/UserDefaults.h"

#include "OrvanePlatform/PlatformLogging.h"

#include <QCborValue>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QMutexLocker>
#include <QSaveFile>
#include <QSet>
#include <QStandardPaths>

#include <cmath>
#include <limits>

namespace orvane {

namespace {

const QString bytesTag = QStringLiteral("$bytes");
const QString doubleTag = QStringLiteral("$double");
const QString objectTag = QStringLiteral("$object");

std::optional<QJsonValue> encode(const QVariant& value);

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

// Null removes a key at the top level; inside a collection it is kept.
bool isNullValue(const QVariant& value)
{
    if (!value.isValid() || value.typeId() == QMetaType::Nullptr)
        return true;
    if (value.typeId() == QMetaType::QJsonValue) {
        const QJsonValue json = value.value<QJsonValue>();
        return json.isNull() || json.isUndefined();
    }
    return false;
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
    if (d == 0 && std::signbit(d))
        return QJsonObject{{doubleTag, QStringLiteral("-0")}};
    if (d == std::trunc(d))
        return QJsonObject{{doubleTag, QString::fromLatin1(QByteArray::number(d, 'g', QLocale::FloatingPointShortest))}};
    return QJsonValue(d);
}

std::optional<QJsonValue> encodeList(const QVariantList& list)
{
    QJsonArray array;
    for (const QVariant& item : list) {
        if (isNullValue(item)) {
            array.append(QJsonValue());
            continue;
        }
        auto encoded = encode(item);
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
        if (isNullValue(it.value())) {
            object.insert(it.key(), QJsonValue());
            continue;
        }
        auto encoded = encode(it.value());
        if (!encoded)
            return std::nullopt;
        object.insert(it.key(), *encoded);
    }
    if (object.size() == 1 && object.begin().key().startsWith(QLatin1Char('$')))
        return QJsonObject{{objectTag, object}};
    return object;
}

std::optional<QJsonValue> encode(const QVariant& value)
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
        if (u > qulonglong(std::numeric_limits<qint64>::max()))
            return std::nullopt;
        return QJsonValue(qint64(u));
    }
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

QVariant decode(const QJsonValue& value);

QVariantMap decodeMembers(const QJsonObject& object)
{
    QVariantMap map;
    for (auto it = object.begin(); it != object.end(); ++it)
        map.insert(it.key(), decode(it.value()));
    return map;
}

QVariant decode(const QJsonValue& value)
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
    case QJsonValue::Null:
        return QVariant::fromValue(nullptr);
    case QJsonValue::Undefined:
        break;
    }
    return {};
}

// Exact equality, type included: QJsonValue's own operator== compares all
// numbers as doubles, which would miss a change beyond 2^53.
bool sameStored(const QJsonValue& a, const QJsonValue& b)
{
    if (a.type() != b.type())
        return false;
    switch (a.type()) {
    case QJsonValue::Double: {
        const bool ai = isInteger(a);
        if (ai != isInteger(b))
            return false;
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

struct Shared {
    QMutex mutex;
    UserDefaults* instance = nullptr;
    QString filePath;
};

Shared& sharedStore()
{
    static Shared shared;
    return shared;
}

} // namespace

UserDefaults::UserDefaults(QString filePath, QObject* parent) : QObject(parent), m_filePath(std::move(filePath)) {}

UserDefaults::~UserDefaults() = default;

UserDefaults& UserDefaults::shared()
{
    Shared& s = sharedStore();
    QMutexLocker lock(&s.mutex);
    if (!s.instance) {
        // Never destroyed: preference objects may still read it during
        // static destruction.
        s.instance = new UserDefaults(s.filePath.isEmpty() ? defaultFilePath() : s.filePath);
    }
    return *s.instance;
}

void UserDefaults::setSharedFilePath(const QString& filePath)
{
    Shared& s = sharedStore();
    UserDefaults* instance = nullptr;
    {
        QMutexLocker lock(&s.mutex);
        s.filePath = filePath;
        instance = s.instance;
    }
    if (instance)
        instance->switchFile(filePath);
}

QString UserDefaults::defaultFilePath()
{
    return QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation) + QStringLiteral("/defaults.json");
}

QString UserDefaults::filePath() const
{
    QMutexLocker lock(&m_mutex);
    return m_filePath;
}

void UserDefaults::switchFile(const QString& filePath)
{
    QJsonObject before;
    QJsonObject after;
    {
        QMutexLocker lock(&m_mutex);
        ensureLoadedLocked();
        before = m_root;
        m_filePath = filePath;
        m_loaded = false;
        m_reset.reset();
        ensureLoadedLocked();
        after = m_root;
    }
    QSet<QString> keys;
    for (const QString& key : before.keys())
        keys.insert(key);
    for (const QString& key : after.keys())
        keys.insert(key);
    for (const QString& key : std::as_const(keys)) {
        if (before.contains(key) != after.contains(key) || !sameStored(before.value(key), after.value(key)))
            Q_EMIT changed(key);
    }
}

void UserDefaults::ensureLoadedLocked() const
{
    if (m_loaded)
        return;
    m_root = readFileLocked();
    m_loaded = true;
}

QJsonObject UserDefaults::readFileLocked() const
{
    QFile file(m_filePath);
    if (!file.exists())
        return {};
    if (!file.open(QIODevice::ReadOnly)) {
        qCWarning(lcPlatform).noquote()
            << QStringLiteral("Could not read the user defaults at %1: %2").arg(m_filePath, file.errorString());
        return {};
    }
    const QByteArray data = file.readAll();
    file.close();
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(data, &error);
    const QString previous = previousCopyPath(m_filePath);
    if (error.error == QJsonParseError::NoError && document.isObject()) {
        // One copy a start of a file that reads well: what a later damaged
        // file falls back to, sign-in and onboarding included.
        QFile copy(previous);
        if (!copy.open(QIODevice::ReadOnly) || copy.readAll() != data) {
            copy.close();
            QSaveFile save(previous);
            if (save.open(QIODevice::WriteOnly)) {
                save.write(data);
                save.commit();
            }
        }
        return document.object();
    }

    const QString reason =
        error.error != QJsonParseError::NoError ? error.errorString() : QStringLiteral("the top level is not an object");
    const QString aside = m_filePath + QStringLiteral(".corrupt");
    QFile::remove(aside);
    // Moved, not copied, so the next save cannot be mistaken for a repair
    // of the damaged file; a copy is the fallback when moving fails.
    const bool kept = QFile::rename(m_filePath, aside) || QFile::copy(m_filePath, aside);
    QJsonObject restored;
    bool fromPrevious = false;
    QFile copy(previous);
    if (copy.open(QIODevice::ReadOnly)) {
        const QJsonDocument earlier = QJsonDocument::fromJson(copy.readAll(), &error);
        fromPrevious = error.error == QJsonParseError::NoError && earlier.isObject();
        if (fromPrevious)
            restored = earlier.object();
    }
    const QString start = fromPrevious ? QStringLiteral("started from the copy of an earlier start (%1)").arg(previous)
                                       : QStringLiteral("started empty");
    if (kept) {
        qCWarning(lcPlatform).noquote()
            << QStringLiteral("The user defaults at %1 are corrupt (%2); kept them as %3 and %4.").arg(m_filePath, reason, aside, start);
    } else {
        qCWarning(lcPlatform).noquote()
            << QStringLiteral("The user defaults at %1 are corrupt (%2) and could not be kept as %3; %4, "
                              "written over them.")
                   .arg(m_filePath, reason, aside, start);
    }
    m_reset = Reset{kept ? aside : QString(), fromPrevious};
    // Written at once: a run that changes nothing would otherwise leave no
    // file, and the next start would begin empty and, reading that
    // stripped file well, copy it over the good one kept above.
    m_root = restored;
    saveLocked();
    return restored;
}

std::optional<UserDefaults::Reset> UserDefaults::lastReset() const
{
    QMutexLocker lock(&m_mutex);
    ensureLoadedLocked();
    return m_reset;
}

QString UserDefaults::previousCopyPath(const QString& filePath)
{
    return filePath + QStringLiteral(".previous");
}

void UserDefaults::saveLocked() const
{
    const QFileInfo info(m_filePath);
    if (!QDir().mkpath(info.absolutePath())) {
        qCWarning(lcPlatform).noquote()
            << QStringLiteral("Could not create the folder for the user defaults at %1.").arg(m_filePath);
        return;
    }
    QSaveFile file(m_filePath);
    if (!file.open(QIODevice::WriteOnly)) {
        qCWarning(lcPlatform).noquote()
            << QStringLiteral("Could not write the user defaults at %1: %2").arg(m_filePath, file.errorString());
        return;
    }
    file.write(QJsonDocument(m_root).toJson(QJsonDocument::Indented));
    if (!file.commit()) {
        qCWarning(lcPlatform).noquote()
            << QStringLiteral("Could not save the user defaults at %1: %2").arg(m_filePath, file.errorString());
    }
}

QJsonValue UserDefaults::storedLocked(const QString& key) const
{
    ensureLoadedLocked();
    return m_root.value(key);
}

bool UserDefaults::contains(const QString& key) const
{
    QMutexLocker lock(&m_mutex);
    ensureLoadedLocked();
    return m_root.contains(key);
}

QVariant UserDefaults::value(const QString& key) const
{
    QJsonValue stored;
    {
        QMutexLocker lock(&m_mutex);
        stored = storedLocked(key);
    }
    return decode(stored);
}

QStringList UserDefaults::keys() const
{
    QMutexLocker lock(&m_mutex);
    ensureLoadedLocked();
    return m_root.keys();
}

namespace {
template <typename T>
std::optional<T> typed(const QVariant& value, QMetaType::Type type)
{
    if (value.typeId() != type)
        return std::nullopt;
    return value.value<T>();
}
} // namespace

std::optional<bool> UserDefaults::boolValue(const QString& key) const
{
    return typed<bool>(value(key), QMetaType::Bool);
}

std::optional<qint64> UserDefaults::integerValue(const QString& key) const
{
    return typed<qint64>(value(key), QMetaType::LongLong);
}

std::optional<double> UserDefaults::doubleValue(const QString& key) const
{
    return typed<double>(value(key), QMetaType::Double);
}

std::optional<QString> UserDefaults::stringValue(const QString& key) const
{
    return typed<QString>(value(key), QMetaType::QString);
}

std::optional<QByteArray> UserDefaults::bytesValue(const QString& key) const
{
    return typed<QByteArray>(value(key), QMetaType::QByteArray);
}

std::optional<QVariantList> UserDefaults::arrayValue(const QString& key) const
{
    return typed<QVariantList>(value(key), QMetaType::QVariantList);
}

std::optional<QVariantMap> UserDefaults::objectValue(const QString& key) const
{
    return typed<QVariantMap>(value(key), QMetaType::QVariantMap);
}

bool UserDefaults::setValue(const QString& key, const QVariant& value)
{
    if (isNullValue(value)) {
        remove(key);
        return true;
    }
    const auto encoded = encode(value);
    if (!encoded) {
        qCWarning(lcPlatform).noquote() << QStringLiteral("The user defaults cannot keep a value of type %1 for %2.")
                                               .arg(QString::fromLatin1(value.typeName()), key);
        return false;
    }
    {
        QMutexLocker lock(&m_mutex);
        ensureLoadedLocked();
        const auto it = m_root.constFind(key);
        if (it != m_root.constEnd() && sameStored(*it, *encoded))
            return true;
        m_root.insert(key, *encoded);
        saveLocked();
    }
    Q_EMIT changed(key);
    return true;
}

void UserDefaults::remove(const QString& key)
{
    {
        QMutexLocker lock(&m_mutex);
        ensureLoadedLocked();
        if (!m_root.contains(key))
            return;
        m_root.remove(key);
        saveLocked();
    }
    Q_EMIT changed(key);
}

} // namespace orvane
