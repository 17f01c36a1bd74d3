/*
 * Checks the cache database of one organisation against real encrypted files: its schema and
 * version steps, its session lists per scope, its all-or-nothing writes and its cap on cached
 * notes. The tests write through OrgCacheDatabase and read back through the same object, or with
 * raw SQL on its connection(), so that the stored columns are checked as well as the returned
 * JSON. Where a file has to be read or upgraded by another connection, the first one lives in a
 * block of its own and is closed before the next opens.
 */
#include "OrvaneClient/Storage/OrgCacheDatabase.h"

#include "StorageTestSupport.h"

#include <QJsonDocument>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>

using namespace Qt::StringLiterals;

using namespace orvane;
using namespace orvane::test;
using Binding = SQLCipherConnection::Binding;

namespace {

// A fixed whole second. Times made from it, such as t0 + 2.5 s, are exact in a double, so they
// compare equal after a trip through a REAL column.
const QDateTime t0 = QDateTime::fromSecsSinceEpoch(1'765'000'000, Qt::UTC);

// Name and SQL text of each schema entry, sorted by name; a new table or index has to go in at its
// sorted place. SQLite keeps the text of a CREATE statement, so the line breaks and indentation
// count too. The automatic indexes behind the primary keys have no SQL, hence the null strings.
const QList<std::pair<QString, QString>> expectedSchema{
    {QStringLiteral("folders"), QStringLiteral("CREATE TABLE folders (id TEXT PRIMARY KEY, payload BLOB NOT NULL)")},
    {QStringLiteral("idx_sessions_scope_created"),
     QStringLiteral("CREATE INDEX idx_sessions_scope_created ON sessions(scope, created_at)")},
    {QStringLiteral("note_contents"),
     QStringLiteral("CREATE TABLE note_contents (note_id TEXT PRIMARY KEY, session_id TEXT,\n"
                    "                            fetched_at REAL NOT NULL, payload BLOB NOT NULL)")},
    {QStringLiteral("sessions"), QStringLiteral("CREATE TABLE sessions (id TEXT NOT NULL, scope TEXT NOT NULL, folder_id TEXT,\n"
                                                "                       created_at TEXT, status TEXT, payload BLOB NOT NULL,\n"
                                                "                       PRIMARY KEY (id, scope))")},
    {QStringLiteral("sqlite_autoindex_folders_1"), QString()},
    {QStringLiteral("sqlite_autoindex_note_contents_1"), QString()},
    {QStringLiteral("sqlite_autoindex_sessions_1"), QString()},
    {QStringLiteral("sqlite_autoindex_sync_state_1"), QString()},
    {QStringLiteral("sync_state"),
     QStringLiteral("CREATE TABLE sync_state (resource TEXT PRIMARY KEY, refreshed_at REAL NOT NULL)")},
};

// An argument left Undefined leaves its key out of the row, while a JSON null is put in as null;
// the column cases below need both. The title holds a letter outside ASCII, so a payload that lost
// its encoding would not compare equal.
QJsonObject session(const QString& id, const QJsonValue& createdAt = QJsonValue::Undefined,
                    const QJsonValue& status = QJsonValue::Undefined)
{
    QJsonObject row{{u"id"_s, id}, {u"title"_s, QStringLiteral("Møte ") + id}};
    if (!createdAt.isUndefined())
        row.insert(u"created_at"_s, createdAt);
    if (!status.isUndefined())
        row.insert(u"status"_s, status);
    return row;
}

// Keeps the order of the rows and the duplicates, so one comparison checks both order and count. A
// row without a text id shows up as an empty string and is not skipped.
QStringList ids(const QList<QJsonObject>& rows)
{
    QStringList out;
    for (const QJsonObject& row : rows)
        out.append(row.value(u"id"_s).toString());
    return out;
}

class OrgCacheDatabaseTest : public DatabaseFileTest {
protected:
    // Reads the version from the file and not from a constant. No row at all would read as 0,
    // which is also what SQLite reports for a file whose version was never set.
    static std::int64_t version(SQLCipherConnection& c)
    {
        return c.query(QStringLiteral("PRAGMA user_version"), {}, [](sqlite3_stmt* s) { return sqlite3_column_int64(s, 0); })
            .value(0);
    }
};

} // namespace

// The block closes the cache before the file is opened by others, so what they read is what was
// left on the disk.
TEST_F(OrgCacheDatabaseTest, NewFileHoldsTheSchemaTextsByteForByteAndOtherBuildsReadIt)
{
    {
        OrgCacheDatabase db(path, key);
        EXPECT_EQ(schema(db.connection()), expectedSchema);
        EXPECT_EQ(version(db.connection()), 2);
        db.replaceFolders({QJsonObject{{u"id"_s, u"f1"_s}, {u"name"_s, u"Kunder"_s}, {u"note_count"_s, 3}}});
    }
    // The payload column is a BLOB; the cast turns its bytes into text that fits into a JSON row.
    const QJsonArray rows = foreignRows(path, key, QStringLiteral("SELECT id, CAST(payload AS TEXT) AS json FROM folders"));
    ASSERT_EQ(rows.size(), 1);
    // The payload is compact JSON with its keys sorted, as QJsonObject keeps them, so the text can
    // be compared whole.
    EXPECT_EQ(rows[0].toObject().value(u"json"_s).toString(), QStringLiteral(R"({"id":"f1","name":"Kunder","note_count":3})"));
    // The plain tool gets no key and must fail on the encrypted header. Both output streams are
    // searched, so it does not matter which one carries the message.
    const ProcessResult plain = runProcess(QStringLiteral("sqlite3"), {path, QStringLiteral("SELECT count(*) FROM folders;")});
    EXPECT_TRUE((plain.output + plain.errors).contains(QStringLiteral("file is not a database")));
}

// Three kinds of stored version are covered: 1 is upgraded to 2, 3 is refused, and -1 is opened
// without a change.
TEST_F(OrgCacheDatabaseTest, MigratesByVersionAndRefusesANewerOne)
{
    // Version 1: the same file with the old session layout.
    {
        // The setup callback builds the old file by hand. Three tables use the current CREATE
        // texts, as only sessions differs: its old form has no scope, so its key is the id alone.
        // The version is set last, and the next open upgrades from it.
        SQLCipherConnection old(path, key, [](SQLCipherConnection& c, std::int32_t) {
            c.execute(OrgCacheDatabase::createFoldersTable);
            c.execute(QStringLiteral("CREATE TABLE sessions (id TEXT PRIMARY KEY, payload BLOB NOT NULL)"));
            c.execute(OrgCacheDatabase::createNoteContentsTable);
            c.execute(OrgCacheDatabase::createSyncStateTable);
            c.setUserVersion(1);
        });
        // One row goes into each table, to show which of them outlive the upgrade.
        old.execute(QStringLiteral("INSERT INTO folders VALUES ('f1', '{\"id\":\"f1\"}')"));
        old.execute(QStringLiteral("INSERT INTO sessions VALUES ('s1', '{\"id\":\"s1\"}')"));
        old.execute(QStringLiteral("INSERT INTO note_contents VALUES ('n1', NULL, 5, '{\"body\":1}')"));
        old.execute(QStringLiteral("INSERT INTO sync_state VALUES ('sessions', 7)"));
    }
    {
        OrgCacheDatabase db(path, key);
        EXPECT_EQ(version(db.connection()), 2);
        EXPECT_EQ(schema(db.connection()), expectedSchema);
        EXPECT_EQ(ids(db.folders()), QStringList{QStringLiteral("f1")});
        // The old row s1 names no scope, so no list can claim it. The folder, the note and the
        // refresh time planted beside it must still be there.
        EXPECT_EQ(db.sessions(QStringLiteral("any:all:-:-")), QList<QJsonObject>{});
        EXPECT_EQ(db.noteContent(QStringLiteral("n1")), (QJsonObject{{u"body"_s, 1}}));
        EXPECT_EQ(db.refreshedAt(QStringLiteral("sessions")), QDateTime::fromSecsSinceEpoch(7, Qt::UTC));
    }

    // 3 is the first version above the supported 2, so this is the nearest one that has to be
    // refused.
    expectNewerVersionRefused<OrgCacheDatabase>(3, QStringLiteral("cache schema version 3 is newer than supported version 2"));

    // The bytes are compared after the block has closed the database, so a write made on closing
    // would be noticed as well.
    const QString negative = plantVersion(-1);
    const QByteArray before = fileBytes(negative);
    {
        OrgCacheDatabase db(negative, key);
        EXPECT_TRUE(schema(db.connection()).isEmpty()) << "a negative version is left alone";
    }
    EXPECT_EQ(fileBytes(negative), before);
}

// A scope is a plain text key. The primary key is (id, scope), so the session "old" can stand in
// two lists at once, and replacing one list leaves its other row alone.
TEST_F(OrgCacheDatabaseTest, SessionListsAreKeptPerScopeNewestFirst)
{
    OrgCacheDatabase db(path, key);
    const QString inbox = QStringLiteral("inbox:all:-:-");
    const QString library = QStringLiteral("library:f1:needs:trash");
    // The rows are out of order on purpose, and "new" comes twice with different dates, so neither
    // the order written nor the first occurrence can pass for the right answer.
    db.replaceSessions({session(u"undated"_s), session(u"old"_s, u"2025-01-01T10:00:00Z"_s),
                        session(u"new"_s, u"2025-03-01T10:00:00Z"_s), session(u"mid"_s, u"2025-02-01T10:00:00Z"_s),
                        session(u"new"_s, u"2025-03-02T10:00:00Z"_s)},
                       inbox);
    db.replaceSessions({session(u"old"_s, u"2025-01-01T10:00:00Z"_s)}, library);
    // The undated row has no created_at. SQLite sorts NULL below any text, so it comes last when
    // the newest come first.
    EXPECT_EQ(ids(db.sessions(inbox)), (QStringList{u"new"_s, u"mid"_s, u"old"_s, u"undated"_s}));
    // A session listed twice keeps its last occurrence.
    EXPECT_EQ(db.sessions(inbox).first().value(u"created_at"_s).toString(), QStringLiteral("2025-03-02T10:00:00Z"));
    EXPECT_TRUE(db.sessions(QStringLiteral("never:written:-:-")).isEmpty());

    // Rows of the same time keep the order they were written in, so the
    // first rows are the same with or without a limit.
    const QString tied = QStringLiteral("library:all:all:-");
    // After the two inserts below, the order written is undated, c, a, newest, d, b. The ids of
    // equal time are not in alphabetical order, so a tie settled by id would be noticed.
    QList<QJsonObject> tiedRows;
    for (const QString& id : {u"c"_s, u"a"_s, u"d"_s, u"b"_s})
        tiedRows.append(session(id, u"2025-03-01T10:00:00Z"_s));
    tiedRows.insert(2, session(u"newest"_s, u"2025-04-01T10:00:00Z"_s));
    tiedRows.insert(0, session(u"undated"_s));
    db.replaceSessions(tiedRows, tied);
    const QStringList tiedOrder{u"newest"_s, u"c"_s, u"a"_s, u"d"_s, u"b"_s, u"undated"_s};
    EXPECT_EQ(ids(db.sessions(tied)), tiedOrder);
    // sessionPayloads() returns the stored bytes unparsed, so the ids are taken out here to
    // compare them with the same expected order.
    const auto payloadIDs = [](const QList<QByteArray>& payloads) {
        QStringList result;
        for (const QByteArray& payload : payloads)
            result.append(QJsonDocument::fromJson(payload).object().value(u"id"_s).toString());
        return result;
    };
    EXPECT_EQ(payloadIDs(db.sessionPayloads(tied)), tiedOrder);
    // 0 must give no rows and not stand for "no limit"; 6 is the exact number of rows, and 7 goes
    // past it, where min() keeps first() within the list.
    for (const qint64 limit : {0, 1, 3, 6, 7}) {
        SCOPED_TRACE(limit);
        EXPECT_EQ(payloadIDs(db.sessionPayloads(tied, limit)), tiedOrder.first(std::min<qint64>(limit, tiedOrder.size())));
    }

    // Replacing a scope drops what left its list and touches no other scope.
    db.replaceSessions({session(u"mid"_s, u"2025-02-01T10:00:00Z"_s)}, inbox);
    EXPECT_EQ(ids(db.sessions(inbox)), QStringList{u"mid"_s});
    EXPECT_EQ(ids(db.sessions(library)), QStringList{u"old"_s});

    // In the three optionals, nullopt stands for an SQL NULL and a null QString for empty text.
    struct Case {
        const char* name;
        QJsonObject row;
        std::optional<QString> folder, created, status;
    };
    QJsonObject filed = session(u"filed"_s, u"2025-04-01T00:00:00Z"_s, u"processing"_s);
    filed.insert(u"folder_id"_s, u"f9"_s);
    const std::array cases{
        Case{"all columns", filed, QStringLiteral("f9"), QStringLiteral("2025-04-01T00:00:00Z"), QStringLiteral("processing")},
        Case{"unknown status keeps its text", session(u"u"_s, QJsonValue::Null, u"Brand_New"_s), std::nullopt, std::nullopt,
             QStringLiteral("Brand_New")},
        Case{"absent status is the empty text", session(u"a"_s), std::nullopt, std::nullopt, QString()},
        Case{"status that is no text", session(u"n"_s, QJsonValue::Undefined, 4), std::nullopt, std::nullopt, std::nullopt},
    };
    // Each case replaces the same scope, so the row of the case before is gone and exactly one is
    // left to read.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        db.replaceSessions({c.row}, QStringLiteral("columns"));
        const auto rows =
            db.connection().query(QStringLiteral("SELECT folder_id, created_at, status FROM sessions WHERE scope = 'columns'"),
                                  {}, [](sqlite3_stmt* s) {
                                      const auto column = [s](int i) -> std::optional<QString> {
                                          // NULL has to be told apart from empty text: an absent
                                          // status is stored as empty text, but a status of 4,
                                          // which is no text, is stored as NULL.
                                          if (sqlite3_column_type(s, i) == SQLITE_NULL)
                                              return std::nullopt;
                                          return textColumn(s, i);
                                      };
                                      return std::tuple(column(0), column(1), column(2));
                                  });
        ASSERT_EQ(rows.size(), 1);
        EXPECT_EQ(rows[0], std::tuple(c.folder, c.created, c.status));
        // The columns are only extracts. The payload keeps the whole row, so the status 4 and the
        // null created_at come back as they were given.
        EXPECT_EQ(db.sessions(QStringLiteral("columns")), QList<QJsonObject>{c.row});
    }
}

TEST_F(OrgCacheDatabaseTest, WritesAreAllOrNothingAndUnreadablePayloadsFailTheRead)
{
    OrgCacheDatabase db(path, key);
    const QList<QJsonObject> earlier{QJsonObject{{u"id"_s, u"f1"_s}}, QJsonObject{{u"id"_s, u"f2"_s}}};
    db.replaceFolders(earlier);
    // The second f3 breaks the primary key after the first was accepted. Unlike a session list, a
    // folder list with a duplicate is refused, and the old folders must come back.
    EXPECT_THROW(db.replaceFolders({QJsonObject{{u"id"_s, u"f3"_s}}, QJsonObject{{u"id"_s, u"f3"_s}}}), SQLCipherConnectionError);
    // f4 is valid and stands before the row without an id, so a write that stopped halfway would
    // leave it behind.
    EXPECT_THROW(db.replaceFolders({QJsonObject{{u"id"_s, u"f4"_s}}, QJsonObject{{u"name"_s, u"no id"_s}}}),
                 OrgCacheDatabase::CodingError);
    EXPECT_EQ(ids(db.folders()), (QStringList{u"f1"_s, u"f2"_s}));

    db.replaceSessions({session(u"s1"_s)}, QStringLiteral("scope"));
    // An id that is a number counts as no id. The valid s2 before it must not replace s1.
    EXPECT_THROW(db.replaceSessions({session(u"s2"_s), QJsonObject{{u"id"_s, 5}}}, QStringLiteral("scope")),
                 OrgCacheDatabase::CodingError);
    EXPECT_EQ(ids(db.sessions(QStringLiteral("scope"))), QStringList{u"s1"_s});

    // The bytes 7b 7b are "{{", which is not JSON. One such row fails the whole read; it is not
    // skipped.
    db.connection().execute(QStringLiteral("INSERT INTO folders VALUES ('bad', x'7b7b')"));
    EXPECT_THROW(db.folders(), OrgCacheDatabase::CodingError);
    // [1] is valid JSON but an array, and a note has to be an object.
    db.connection().execute(QStringLiteral("INSERT INTO note_contents VALUES ('n', NULL, 1, '[1]')"));
    EXPECT_THROW(db.noteContent(QStringLiteral("n")), OrgCacheDatabase::CodingError);
}

TEST_F(OrgCacheDatabaseTest, NoteCacheKeepsTheFiveHundredNewestAndStampsAreRead)
{
    OrgCacheDatabase db(path, key);
    // 499 rows planted in one go, the 500th through the operation.
    db.connection().transaction([&] {
        // Note i is stamped t0 + i seconds, so note-0 is the oldest. Direct inserts bypass
        // upsertNoteContent(), and one transaction spares a commit for each row.
        for (int i = 0; i < 499; ++i) {
            db.connection().execute(QStringLiteral("INSERT INTO note_contents VALUES (?, NULL, ?, ?)"),
                                    {Binding::text(QStringLiteral("note-%1").arg(i)),
                                     Binding::real(double(t0.toSecsSinceEpoch() + i)),
                                     Binding::blob(QJsonDocument(QJsonObject{{u"n"_s, i}}).toJson(QJsonDocument::Compact))});
        }
    });
    // This brings the table to exactly 500 rows, which is still within the cap, so an old note
    // such as note-7 stays.
    db.upsertNoteContent(QJsonObject{{u"n"_s, 499}}, QStringLiteral("note-499"), t0.addSecs(499));
    EXPECT_EQ(db.noteContent(QStringLiteral("note-7")), (QJsonObject{{u"n"_s, 7}}));
    // Writing an existing note again moves its time and deletes nothing.
    db.upsertNoteContent(QJsonObject{{u"n"_s, u"again"_s}}, QStringLiteral("note-0"), t0.addSecs(1000));
    // note-0 now carries t0 + 1000 s, which leaves note-1, at t0 + 1 s, as the oldest. The count
    // is still 500.
    EXPECT_EQ(db.noteContent(QStringLiteral("note-0")), (QJsonObject{{u"n"_s, u"again"_s}}));
    EXPECT_TRUE(db.noteContent(QStringLiteral("note-1")));

    // This is the 501st row, so one has to go: note-1 is dropped, note-2 is the next oldest and
    // stays, and note-0 is saved by its new time.
    db.upsertNoteContent(QJsonObject{{u"n"_s, 501}}, QStringLiteral("note-501"), t0.addSecs(1001));
    EXPECT_EQ(db.noteContent(QStringLiteral("note-1")), std::nullopt);
    EXPECT_TRUE(db.noteContent(QStringLiteral("note-2")));
    EXPECT_TRUE(db.noteContent(QStringLiteral("note-0")));
    EXPECT_EQ(db.connection().query(QStringLiteral("SELECT count(*) FROM note_contents"), {},
                                    [](sqlite3_stmt* s) { return sqlite3_column_int64(s, 0); }),
              QList<sqlite3_int64>{500});
    EXPECT_EQ(db.noteContent(QStringLiteral("never")), std::nullopt);

    // A resource that was never marked has no time at all, not a time of zero.
    EXPECT_EQ(db.refreshedAt(QStringLiteral("sessions")), std::nullopt);
    db.markRefreshed(QStringLiteral("sessions"), t0.addMSecs(1500));
    // The second mark replaces the first in the same row, and its half second must survive the
    // storing.
    db.markRefreshed(QStringLiteral("sessions"), t0.addMSecs(2500));
    EXPECT_EQ(db.refreshedAt(QStringLiteral("sessions")), t0.addMSecs(2500));
}
