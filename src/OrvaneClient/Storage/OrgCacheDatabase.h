#pragma once

#include "OrvaneClient/Storage/SQLCipherConnection.h"
#include "OrvanePlatform/OrvaneError.h"

#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QString>

#include <cstdint>
#include <optional>

namespace orvane {

// The encrypted cache of one organisation's folders, session lists and note
// contents. Rows hold the back-end's JSON objects (a session list row, a
// folder, a note content) as compact JSON; a typed layer above turns them
// into wire values. Synchronous, callable from any thread; throws
// SQLCipherConnectionError or CodingError. Every multi-statement write is
// all-or-nothing.
class OrgCacheDatabase {
public:
    static constexpr std::int32_t schemaVersion = 2;
    static constexpr std::int64_t noteLimit = 500;

    // A payload that cannot be written or read back as its type.
    class CodingError : public OrvaneError {
    public:
        explicit CodingError(QString message) : m_message(std::move(message)) {}
        QString description() const override { return m_message; }

    private:
        QString m_message;
    };

    OrgCacheDatabase(const QString& path, const QByteArray& key);

    SQLCipherConnection& connection() { return m_connection; }

    void replaceFolders(const QList<QJsonObject>& folders);
    QList<QJsonObject> folders();
    void replaceSessions(const QList<QJsonObject>& sessions, const QString& scopeKey);
    // Rows with a creation time first, newest first, then rows without one;
    // rows of the same time in the order they were written.
    QList<QJsonObject> sessions(const QString& scopeKey);
    // The same rows' stored JSON, undecoded, for a reader that decodes a
    // long list on several threads; only the first `limit` when given.
    QList<QByteArray> sessionPayloads(const QString& scopeKey, std::optional<std::int64_t> limit = std::nullopt);
    void upsertNoteContent(const QJsonObject& note, const QString& noteID, const QDateTime& fetchedAt);
    std::optional<QJsonObject> noteContent(const QString& noteID);
    void markRefreshed(const QString& resource, const QDateTime& at);
    std::optional<QDateTime> refreshedAt(const QString& resource);
    void close();

    static const QString createFoldersTable;
    static const QString createSessionsTable;
    static const QString createSessionsIndex;
    static const QString createNoteContentsTable;
    static const QString createSyncStateTable;

private:
    static void migrate(SQLCipherConnection& connection, std::int32_t userVersion);

    SQLCipherConnection m_connection;
};

} // namespace orvane
