#pragma once

#include "OrvaneClient/Wire/WireDecodingError.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>
#include <utility>

namespace orvane {

// Reads one JSON object of the wire with its coding path, so that every
// failure names where it happened. A key is "absent" when it is missing or
// holds null; a present key of the wrong JSON type fails with typeMismatch.
class WireObject {
public:
    // Fails with typeMismatch when the value is not an object.
    explicit WireObject(const QJsonValue& value, QString path = {});

    const QJsonObject& object() const { return m_object; }
    const QString& path() const { return m_path; }
    QString pathOf(const QString& key) const;

    bool contains(const QString& key) const { return m_object.contains(key); }
    bool isAbsent(const QString& key) const;
    QJsonValue value(const QString& key) const { return m_object.value(key); }

    QString requiredString(const QString& key) const;
    std::optional<QString> optionalString(const QString& key) const;
    QString string(const QString& key, const QString& whenAbsent) const;
    // A value that is not a text reads as none instead of failing.
    std::optional<QString> lenientString(const QString& key) const;

    qint64 requiredInt64(const QString& key) const;
    std::optional<qint64> optionalInt64(const QString& key) const;
    qint64 int64(const QString& key, qint64 whenAbsent) const;

    bool requiredBool(const QString& key) const;
    std::optional<bool> optionalBool(const QString& key) const;
    bool boolean(const QString& key, bool whenAbsent) const;

    std::optional<QStringList> optionalStringList(const QString& key) const;
    QStringList stringList(const QString& key) const;

    // Reads a present, non-null member with read(value, path); a missing key
    // fails with keyNotFound and null with valueNotFound.
    template <typename Read>
    auto required(const QString& key, Read read) const -> decltype(read(QJsonValue(), QString()))
    {
        requirePresent(key);
        return read(m_object.value(key), pathOf(key));
    }

    template <typename Read>
    auto optional(const QString& key, Read read) const -> std::optional<decltype(read(QJsonValue(), QString()))>
    {
        if (isAbsent(key))
            return std::nullopt;
        return read(m_object.value(key), pathOf(key));
    }

    template <typename T, typename Read>
    QList<T> requiredList(const QString& key, Read read) const
    {
        requirePresent(key);
        return readArray<T>(m_object.value(key), pathOf(key), read);
    }

    template <typename T, typename Read>
    std::optional<QList<T>> optionalList(const QString& key, Read read) const
    {
        if (isAbsent(key))
            return std::nullopt;
        return readArray<T>(m_object.value(key), pathOf(key), read);
    }

    // Absent gives the empty list.
    template <typename T, typename Read>
    QList<T> list(const QString& key, Read read) const
    {
        return optionalList<T>(key, read).value_or(QList<T>());
    }

    // Value readers, for members and for the elements of arrays.
    static QString readString(const QJsonValue& value, const QString& path);
    static qint64 readInt64(const QJsonValue& value, const QString& path);
    static bool readBool(const QJsonValue& value, const QString& path);
    static QStringList readStringList(const QJsonValue& value, const QString& path);
    static QJsonArray readArrayValue(const QJsonValue& value, const QString& path);
    static QString elementPath(const QString& path, qsizetype index);
    [[noreturn]] static void typeMismatch(const QString& path, const QString& expected, const QJsonValue& found);

    template <typename T, typename Read>
    static QList<T> readArray(const QJsonValue& value, const QString& path, Read read)
    {
        const QJsonArray array = readArrayValue(value, path);
        QList<T> result;
        result.reserve(array.size());
        for (qsizetype i = 0; i < array.size(); ++i)
            result.append(read(array.at(i), elementPath(path, i)));
        return result;
    }

private:
    void requirePresent(const QString& key) const;

    QJsonObject m_object;
    QString m_path;
};

} // namespace orvane
