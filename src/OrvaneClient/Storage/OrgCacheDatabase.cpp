/*
 * Keeps cached JSON objects as rows of SQLite tables and hands them back, decoded or as raw bytes.
 * The constructor opens the connection, which runs migrate first, so the other methods find the
 * tables in their current layout. Writers encode the whole object into the payload column and copy
 * a few fields into columns of their own; object readers take the payload alone, so those columns
 * serve only for keys, filtering and order. An exception inside a transaction undoes all of its
 * writes.
 */
#include "OrvaneClient/Storage/OrgCacheDatabase.h"

#include "OrvaneClient/Storage/StoredTime.h"

#include <QJsonDocument>
#include <QJsonValue>

#include <sqlite3.h>

namespace orvane {

using Binding = SQLCipherConnection::Binding;

const QString OrgCacheDatabase::createFoldersTable =
    QStringLiteral("CREATE TABLE folders (id TEXT PRIMARY KEY, payload BLOB NOT NULL)");
// The key spans both columns, so one session can stand in several scopes, each with its own
// payload.
const QString OrgCacheDatabase::createSessionsTable =
    QStringLiteral("CREATE TABLE sessions (id TEXT NOT NULL, scope TEXT NOT NULL, folder_id TEXT,\n"
                   "                       created_at TEXT, status TEXT, payload BLOB NOT NULL,\n"
                   "                       PRIMARY KEY (id, scope))");
const QString OrgCacheDatabase::createSessionsIndex =
    QStringLiteral("CREATE INDEX idx_sessions_scope_created ON sessions(scope, created_at)");
const QString OrgCacheDatabase::createNoteContentsTable =
    QStringLiteral("CREATE TABLE note_contents (note_id TEXT PRIMARY KEY, session_id TEXT,\n"
                   "                            fetched_at REAL NOT NULL, payload BLOB NOT NULL)");
const QString OrgCacheDatabase::createSyncStateTable =
    QStringLiteral("CREATE TABLE sync_state (resource TEXT PRIMARY KEY, refreshed_at REAL NOT NULL)");

namespace {

QByteArray encode(const QJsonObject& value)
{
    return QJsonDocument(value).toJson(QJsonDocument::Compact);
}

// An empty text passes as an id; an absent id, a null or a number such as 5 throws, which inside a
// replace rolls the whole list back.
QString requiredID(const QJsonObject& value, const char* type)
{
    const QJsonValue id = value.value(QStringLiteral("id"));
    if (!id.isString())
        throw OrgCacheDatabase::CodingError(QString::fromLatin1(type) + QStringLiteral(": \"id\" is not a text"));
    return id.toString();
}

// A field that is absent, null or of another type becomes NULL. For created_at that places the
// session after all the dated ones.
Binding optionalText(const QJsonObject& value, const QString& key)
{
    const QJsonValue field = value.value(key);
    return field.isString() ? Binding::text(field.toString()) : Binding::null();
}

// The session's status as the raw text its encoding writes: an absent or
// null status is the unknown status with the empty text; a value that is
// not a text has no raw text.
Binding statusText(const QJsonObject& session)
{
    const QJsonValue status = session.value(QStringLiteral("status"));
    if (status.isString())
        return Binding::text(status.toString());
    // The null QString is bound through its UTF-8 bytes, so the column gets an empty text,
    // distinct from the NULL of the last case.
    if (status.isUndefined() || status.isNull())
        return Binding::text(QString());
    return Binding::null();
}

// The rowid breaks ties in the order the list was written, so that the
// first rows of a list are the same rows whatever the limit.
const QString sessionsQuery = QStringLiteral("SELECT payload FROM sessions WHERE scope = ?\n"
                                             "ORDER BY created_at IS NULL, created_at DESC, rowid");
// The first rows of a long list: their order is found in the index alone,
// and only their own payloads are read, where sorting the whole list would
// read every payload.
const QString firstSessionsQuery =
    QStringLiteral("SELECT s.payload FROM (SELECT rowid AS r FROM sessions WHERE scope = ?\n"
                   "                       ORDER BY created_at IS NULL, created_at DESC, rowid LIMIT ?) AS k\n"
                   "JOIN sessions AS s ON s.rowid = k.r\n"
                   "ORDER BY s.created_at IS NULL, s.created_at DESC, s.rowid");

QByteArray payload(sqlite3_stmt* s)
{
    const void* data = sqlite3_column_blob(s, 0);
    // sqlite3_column_blob gives null for a zero-length blob, hence the size of 0. The bytes are
    // copied because SQLite's pointer holds only until the statement steps again or is reset.
    return QByteArray(static_cast<const char*>(data), data ? sqlite3_column_bytes(s, 0) : 0);
}

// Runs as the row mapper, so a throw here ends the read: one bad payload fails the whole list
// rather than shortening it. An empty payload counts as bad, as it does not parse.
QJsonObject decode(sqlite3_stmt* s, const char* type, bool needsID)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(payload(s), &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        throw OrgCacheDatabase::CodingError(QString::fromLatin1(type) + QStringLiteral(": payload is not a JSON object"));
    const QJsonObject value = document.object();
    if (needsID)
        requiredID(value, type);
    return value;
}

} // namespace

OrgCacheDatabase::OrgCacheDatabase(const QString& path, const QByteArray& key)
    : m_connection(path, key, &OrgCacheDatabase::migrate)
{
}

// Called from within the connection's constructor, so it must work on the connection passed in,
// not on m_connection. A file at version 2 matches no branch, so editing a create text alone does
// not reach existing files.
void OrgCacheDatabase::migrate(SQLCipherConnection& connection, std::int32_t userVersion)
{
    // Throwing makes the constructor close the file; on its first attempt OrgCacheManager then
    // deletes it and starts a fresh one.
    if (userVersion > schemaVersion) {
        throw SQLCipherConnectionError(SQLITE_ERROR, QStringLiteral("cache schema version ") + QString::number(userVersion) +
                                                         QStringLiteral(" is newer than supported version ") +
                                                         QString::number(schemaVersion));
    }
    if (userVersion == 0) {
        connection.transaction([&] {
            for (const QString& sql :
                 {createFoldersTable, createSessionsTable, createSessionsIndex, createNoteContentsTable, createSyncStateTable})
                connection.execute(sql);
            // Set in the same transaction as the tables, so a failure part-way leaves version 0
            // and the next opening starts over.
            connection.setUserVersion(schemaVersion);
        });
    } else if (userVersion == 1) {
        // Session lists of the old layout are dropped; the rest stays.
        connection.transaction([&] {
            connection.execute(QStringLiteral("DROP TABLE sessions"));
            connection.execute(createSessionsTable);
            connection.execute(createSessionsIndex);
            connection.setUserVersion(schemaVersion);
        });
    }
}

// A folder without a text id, or two folders with the same id, make this throw, and the earlier
// folders stay. An empty list empties the table.
void OrgCacheDatabase::replaceFolders(const QList<QJsonObject>& folders)
{
    m_connection.transaction([&] {
        m_connection.execute(QStringLiteral("DELETE FROM folders"));
        for (const QJsonObject& folder : folders) {
            m_connection.execute(QStringLiteral("INSERT INTO folders (id, payload) VALUES (?, ?)"),
                                 {Binding::text(requiredID(folder, "Folder")), Binding::blob(encode(folder))});
        }
    });
}

QList<QJsonObject> OrgCacheDatabase::folders()
{
    return m_connection.query(QStringLiteral("SELECT payload FROM folders"), {},
                              [](sqlite3_stmt* s) { return decode(s, "Folder", true); });
}

void OrgCacheDatabase::replaceSessions(const QList<QJsonObject>& sessions, const QString& scopeKey)
{
    m_connection.transaction([&] {
        m_connection.execute(QStringLiteral("DELETE FROM sessions WHERE scope = ?"), {Binding::text(scopeKey)});
        for (const QJsonObject& session : sessions) {
            // A repeated id replaces the earlier row and takes a new rowid at the end: ids A, B, A
            // with equal created_at read back as B, A.
            m_connection.execute(
                QStringLiteral("INSERT OR REPLACE INTO sessions (id, scope, folder_id, created_at, status, payload)\n"
                               "VALUES (?, ?, ?, ?, ?, ?)"),
                {Binding::text(requiredID(session, "SessionListItem")), Binding::text(scopeKey),
                 optionalText(session, QStringLiteral("folder_id")), optionalText(session, QStringLiteral("created_at")),
                 statusText(session), Binding::blob(encode(session))});
        }
    });
}

QList<QJsonObject> OrgCacheDatabase::sessions(const QString& scopeKey)
{
    return m_connection.query(sessionsQuery, {Binding::text(scopeKey)},
                              [](sqlite3_stmt* s) { return decode(s, "SessionListItem", true); });
}

QList<QByteArray> OrgCacheDatabase::sessionPayloads(const QString& scopeKey, std::optional<std::int64_t> limit)
{
    // The inner query picks the rows and the outer one sorts them again, since a join promises no
    // order. A limit of 0 gives no rows, and SQLite reads a negative one as no limit.
    if (limit)
        return m_connection.query(firstSessionsQuery, {Binding::text(scopeKey), Binding::int64(*limit)},
                                  [](sqlite3_stmt* s) { return payload(s); });
    return m_connection.query(sessionsQuery, {Binding::text(scopeKey)}, [](sqlite3_stmt* s) { return payload(s); });
}

void OrgCacheDatabase::upsertNoteContent(const QJsonObject& note, const QString& noteID, const QDateTime& fetchedAt)
{
    m_connection.transaction([&] {
        m_connection.execute(QStringLiteral("INSERT OR REPLACE INTO note_contents (note_id, session_id, fetched_at, payload)\n"
                                            "VALUES (?, NULL, ?, ?)"),
                             {Binding::text(noteID), Binding::real(StoredTime::seconds(fetchedAt)), Binding::blob(encode(note))});
        // Runs after the insert so that the new note counts too: with 500 stored, a new one makes
        // 501 and the one with the oldest fetched_at goes. That is the new note itself when its
        // fetchedAt is older than the rest. Rewriting a stored noteID keeps the count.
        m_connection.execute(QStringLiteral("DELETE FROM note_contents WHERE note_id NOT IN (\n"
                                            "    SELECT note_id FROM note_contents ORDER BY fetched_at DESC LIMIT ?\n"
                                            ")"),
                             {Binding::int64(noteLimit)});
    });
}

std::optional<QJsonObject> OrgCacheDatabase::noteContent(const QString& noteID)
{
    // The payload need not hold an id, since the note was stored under the noteID its caller gave.
    const auto rows =
        m_connection.query(QStringLiteral("SELECT payload FROM note_contents WHERE note_id = ?"), {Binding::text(noteID)},
                           [](sqlite3_stmt* s) { return decode(s, "NoteContent", false); });
    if (rows.isEmpty())
        return std::nullopt;
    return rows.first();
}

void OrgCacheDatabase::markRefreshed(const QString& resource, const QDateTime& at)
{
    m_connection.execute(QStringLiteral("INSERT OR REPLACE INTO sync_state (resource, refreshed_at) VALUES (?, ?)"),
                         {Binding::text(resource), Binding::real(StoredTime::seconds(at))});
}

std::optional<QDateTime> OrgCacheDatabase::refreshedAt(const QString& resource)
{
    const auto rows =
        m_connection.query(QStringLiteral("SELECT refreshed_at FROM sync_state WHERE resource = ?"), {Binding::text(resource)},
                           [](sqlite3_stmt* s) { return StoredTime::fromSeconds(sqlite3_column_double(s, 0)); });
    if (rows.isEmpty())
        return std::nullopt;
    return rows.first();
}

// Later reads and writes throw the connection's closed error; a second close does nothing.
void OrgCacheDatabase::close()
{
    m_connection.close();
}

} // namespace orvane
