#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QMutex>
#include <QObject>
#include <QString>
#include <QVariant>
#include <QVariantList>
#include <QVariantMap>

#include <optional>

namespace orvane {

// The process-wide typed preference store. Unlike Qt's INI settings it keeps
// each value's type across a restart: a Boolean stays a Boolean, an integer
// stays an exact 64-bit integer, a double stays a double, bytes stay bytes.
//
// Values (as QVariant): bool; integers (any Qt integer type, read back as
// qint64); double; QString; QByteArray; QVariantList and QVariantMap of
// these, nested. QJsonValue, QJsonArray and QJsonObject are accepted too.
//
// The whole store is one JSON document, loaded at first use and rewritten
// atomically (QSaveFile) on every change. Types JSON cannot tell apart are
// tagged: bytes as {"$bytes": base64}, a double with an integral or
// non-finite value as {"$double": n} or {"$double": "NaN"|"Infinity"|
// "-Infinity"}, and an object that would itself look like a tag (one member
// whose name starts with '$') as {"$object": {...}}.
//
// In a hand-edited file any integral number (2 or 2.0) reads as an integer.
//
// A file that cannot be parsed is moved aside to "<file>.corrupt" with a
// warning in the log, and the store starts from the copy of the last file
// that read well at a start ("<file>.previous"), or empty without one;
// lastReset() tells which, so the user can be told. The repaired store is
// written at once; the copy is replaced only by a later file that reads well.
//
// Thread-safe; changed() is emitted on the thread that made the change, and
// only when the stored value really differs (type included).
class UserDefaults : public QObject {
    Q_OBJECT

public:
    // A store backed by the given file; tests use this directly.
    explicit UserDefaults(QString filePath, QObject* parent = nullptr);
    ~UserDefaults() override;

    // The process-wide store, in QStandardPaths::AppConfigLocation under
    // "defaults.json" unless setSharedFilePath() named another file.
    static UserDefaults& shared();
    // Points the shared store at another file. When the shared store exists
    // already it switches to that file and emits changed() for every key
    // whose value differs between the two.
    static void setSharedFilePath(const QString& filePath);
    static QString defaultFilePath();

    QString filePath() const;

    // What happened when a damaged file was found at the load.
    struct Reset {
        // Where the damaged file was kept; empty when it could not be.
        QString keptAs;
        // Started from the copy kept at an earlier start, not empty.
        bool restoredFromPrevious = false;

        friend bool operator==(const Reset&, const Reset&) = default;
    };
    // None while the file read well (or there was none).
    std::optional<Reset> lastReset() const;
    static QString previousCopyPath(const QString& filePath);

    bool contains(const QString& key) const;
    // An invalid QVariant when absent.
    QVariant value(const QString& key) const;
    QStringList keys() const;

    // Each returns nullopt when the key is absent or holds another type.
    std::optional<bool> boolValue(const QString& key) const;
    std::optional<qint64> integerValue(const QString& key) const;
    std::optional<double> doubleValue(const QString& key) const;
    std::optional<QString> stringValue(const QString& key) const;
    std::optional<QByteArray> bytesValue(const QString& key) const;
    std::optional<QVariantList> arrayValue(const QString& key) const;
    std::optional<QVariantMap> objectValue(const QString& key) const;

    // An invalid or null QVariant removes the key. Returns false, changing
    // nothing, for a type the store cannot keep.
    bool setValue(const QString& key, const QVariant& value);
    void remove(const QString& key);

Q_SIGNALS:
    void changed(const QString& key);

private:
    void switchFile(const QString& filePath);
    void ensureLoadedLocked() const;
    QJsonValue storedLocked(const QString& key) const;

    mutable QMutex m_mutex;
    QString m_filePath;
    mutable bool m_loaded = false;
    mutable QJsonObject m_root;
    mutable std::optional<Reset> m_reset;
};

} // namespace orvane
