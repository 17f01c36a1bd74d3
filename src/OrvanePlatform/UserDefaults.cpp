/*
 * Keeps the stored values as one JSON object in memory, loaded from its file at first access, and
 * writes the whole object back when a value changes. Reads and writes of that object happen under
 * m_mutex, while conversion to and from QVariant runs outside it. changed() goes out after the
 * lock is released, so a directly connected slot can call back into the store without deadlock. A
 * second mutex guards the shared instance's pointer and its configured path.
 */
#include "OrvanePlatform/UserDefaults.h"

#include "OrvanePlatform/PlatformLogging.h"
#include "OrvanePlatform/UserDefaultsCoding.h"
#include "OrvanePlatform/UserDefaultsFile.h"

#include <QMutexLocker>
#include <QSet>
#include <QStandardPaths>

namespace orvane {

namespace {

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
    // The switch runs after the lock is released because it emits changed(), and a slot that calls
    // shared() would take the same non-recursive mutex.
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
        // Loads the old file if nothing has read it yet; otherwise the comparison below would
        // start from an empty object.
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
    // Going from {a:1, b:2} to {b:2, c:3} visits a, b and c, and signals a and c only.
    for (const QString& key : std::as_const(keys)) {
        if (before.contains(key) != after.contains(key) || !UserDefaultsCoding::sameStored(before.value(key), after.value(key)))
            Q_EMIT changed(key);
    }
}

// The caller must hold m_mutex, which is not recursive, so this does not lock. It is const because
// reads trigger the load too, hence the mutable members. A missing file loads as an empty store
// and is not looked for again until switchFile() clears m_loaded.
void UserDefaults::ensureLoadedLocked() const
{
    if (m_loaded)
        return;
    UserDefaultsFile::Loaded loaded = UserDefaultsFile::read(m_filePath);
    m_root = loaded.root;
    m_reset = loaded.reset;
    m_loaded = true;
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

// An absent key gives an Undefined value, which decode() turns into an invalid QVariant. The
// caller must hold m_mutex.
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
    return UserDefaultsCoding::decode(stored);
}

QStringList UserDefaults::keys() const
{
    QMutexLocker lock(&m_mutex);
    ensureLoadedLocked();
    return m_root.keys();
}

namespace {
// Compares the exact type and never converts: a stored integer 2 gives nullopt from doubleValue(),
// and a stored double 2.0 gives nullopt from integerValue(). An absent key arrives as an invalid
// QVariant and fails the same test.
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

// A value set as a QStringList is read here too, since decoding turns a JSON array into a
// QVariantList.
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
    if (UserDefaultsCoding::isNullValue(value)) {
        remove(key);
        return true;
    }
    const auto encoded = UserDefaultsCoding::encode(value);
    if (!encoded) {
        qCWarning(lcPlatform).noquote() << QStringLiteral("The user defaults cannot keep a value of type %1 for %2.")
                                               .arg(QString::fromLatin1(value.typeName()), key);
        return false;
    }
    {
        QMutexLocker lock(&m_mutex);
        ensureLoadedLocked();
        // Setting an equal value neither writes the file nor signals. The test is on the stored
        // form, so replacing integer 2 by double 2.0 counts as a change: the double is stored as
        // {"$double": "2"}.
        const auto it = m_root.constFind(key);
        if (it != m_root.constEnd() && UserDefaultsCoding::sameStored(*it, *encoded))
            return true;
        m_root.insert(key, *encoded);
        // Saving under the lock keeps writes in the order of the changes, so an older state cannot
        // overwrite a newer one.
        UserDefaultsFile::save(m_filePath, m_root);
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
        UserDefaultsFile::save(m_filePath, m_root);
    }
    Q_EMIT changed(key);
}

} // namespace orvane
