/*
 * Runs SQLCipherConnection against real database files in a temporary folder and checks its
 * contract: opening and migrating, error codes and messages, closing, bindings, repeated
 * statements, transactions and threads. The tests open the fixture's path with the fixture's key,
 * so no rows pass from one test to the next. Expected engine errors go through errorOf, which
 * turns a thrown SQLCipherConnectionError into a value to compare, and single numbers are read
 * back through count. Where the file itself matters, the tests compare its bytes or hand it to
 * another SQLite program.
 */
#include "OrvaneClient/Storage/SQLCipherConnection.h"

#include "StorageTestSupport.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <array>
#include <thread>
#include <vector>

using namespace Qt::StringLiterals;

using namespace orvane;
using namespace orvane::test;
using Binding = SQLCipherConnection::Binding;

namespace {

// Leaves a new file without tables, so a test that passes it creates its own schema.
const SQLCipherConnection::Migration noMigration = [](SQLCipherConnection&, std::int32_t) {};

// Reads column 0 of the first row as an integer. A query without rows gives 0, because
// QList::value falls back to a default value instead of failing.
std::int64_t count(SQLCipherConnection& db, const QString& sql)
{
    return db.query(sql, {}, [](sqlite3_stmt* s) { return std::int64_t(sqlite3_column_int64(s, 0)); }).value(0);
}

// Runs f and returns the SQLCipherConnectionError it threw, or nullopt when it returned normally.
// An exception of another type is not caught here, so it fails the test instead of passing for an
// engine error.
template <typename F>
std::optional<SQLCipherConnectionError> errorOf(F&& f)
{
    try {
        f();
    } catch (const SQLCipherConnectionError& error) {
        return error;
    }
    return std::nullopt;
}

// The members are initialised in the order they stand in, and path is built from dir, so dir must
// come first. Connections are locals of the test bodies, so they are closed before dir removes the
// folder.
class SQLCipherConnectionTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    QString path = dir.filePath(QStringLiteral("test.db"));
    // One random 32-byte key for the whole test. A second opening of the same file has to pass
    // this key again, or the pages do not decrypt.
    QByteArray key = randomKey();
};

} // namespace

TEST_F(SQLCipherConnectionTest, NewFileReachesMigrationAtVersionZeroAndKeepsWhatMigrationWrote)
{
    std::vector<std::int32_t> seen;
    // Records the version that each opening hands over. The first opening sees 0 and writes 7, the
    // second sees 7 and skips the branch, which gives {0, 7}.
    const auto migrate = [&](SQLCipherConnection& db, std::int32_t version) {
        seen.push_back(version);
        if (version == 0) {
            // The table and the version number go in together. If they were written apart, a
            // failure between them could leave a table in a file that still says 0, and the next
            // opening would try to create it again.
            db.transaction([&] {
                db.execute(QStringLiteral("CREATE TABLE t (v)"));
                db.setUserVersion(7);
            });
        }
    };
    {
        // The block ends the first connection before the second one opens, so the 42 read below
        // must come from the file.
        SQLCipherConnection db(path, key, migrate);
        db.execute(QStringLiteral("INSERT INTO t VALUES (?)"), {Binding::int64(42)});
    }
    SQLCipherConnection again(path, key, migrate);
    EXPECT_EQ(seen, (std::vector<std::int32_t>{0, 7}));
    EXPECT_EQ(count(again, QStringLiteral("SELECT v FROM t")), 42);

    // Raw 32-byte key, SQLCipher 4 defaults: another build opens it, the plain library cannot.
    again.close();
    EXPECT_EQ(foreignRows(path, key, QStringLiteral("SELECT v FROM t")).at(0).toObject().value(u"v"_s).toInt(), 42);
    const ProcessResult plain = runProcess(QStringLiteral("sqlite3"), {path, QStringLiteral("SELECT count(*) FROM t;")});
    // A program that cannot be started gives a non-zero code as well, -1 from runProcess. The text
    // checked next is what shows that sqlite3 ran and refused the file.
    EXPECT_NE(plain.exitCode, 0);
    EXPECT_TRUE((plain.output + plain.errors).contains(QStringLiteral("file is not a database"))) << plain.errors.toStdString();
}

TEST_F(SQLCipherConnectionTest, ConstructionFailuresCarryTheEngineCodeAndLeaveTheFileAlone)
{
    {
        // Makes a valid file and closes it at the end of the block. Its bytes are the reference
        // for the openings below that must not change it.
        SQLCipherConnection db(path, key,
                               [](SQLCipherConnection& c, std::int32_t) { c.execute(QStringLiteral("CREATE TABLE t (v)")); });
    }
    const QByteArray before = fileBytes(path);
    writeFile(dir.filePath(QStringLiteral("garbage.db")), QByteArray(8192, '\x5a'));

    struct Case {
        const char* name;
        QString path;
        QByteArray key;
        int code;
        QString message;
    };
    // A wrong key and a file of garbage look the same to the engine: in both, the first page does
    // not decrypt to a database, so code and message are equal.
    const std::array cases{
        Case{"missing folder", dir.filePath(QStringLiteral("nowhere/x.db")), key, SQLITE_CANTOPEN,
             QStringLiteral("unable to open database file")},
        Case{"wrong key", path, randomKey(), SQLITE_NOTADB, QStringLiteral("file is not a database")},
        Case{"garbage file", dir.filePath(QStringLiteral("garbage.db")), key, SQLITE_NOTADB,
             QStringLiteral("file is not a database")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Shows whether the opening got as far as the migration. The failure has to come first,
        // since a migration would otherwise work on a file that cannot be read.
        bool migrated = false;
        const auto error =
            errorOf([&] { SQLCipherConnection db(c.path, c.key, [&](SQLCipherConnection&, std::int32_t) { migrated = true; }); });
        // An ASSERT, because the lines below dereference the optional, which is empty when the
        // constructor did not throw.
        ASSERT_TRUE(error);
        EXPECT_EQ(error->code(), c.code);
        EXPECT_EQ(error->message(), c.message);
        EXPECT_FALSE(migrated);
    }
    // The failed opening must not create the folder on its way.
    EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("nowhere"))));
    EXPECT_EQ(fileBytes(path), before);

    // A migration's own error fails construction and leaves no handle open.
    struct Refused : std::runtime_error {
        Refused() : std::runtime_error("refused") {}
    };
    // Refused is not derived from SQLCipherConnectionError, so this also checks that the
    // migration's exception arrives with its own type and not wrapped in an engine error.
    EXPECT_THROW(SQLCipherConnection(path, key, [](SQLCipherConnection&, std::int32_t) { throw Refused(); }), Refused);
    EXPECT_EQ(fileBytes(path), before);
}

TEST_F(SQLCipherConnectionTest, OperationErrorsCarryCodeAndMessage)
{
    SQLCipherConnection db(path, key, noMigration);
    // The UNIQUE column and the row 1 are what the constraint case collides with.
    db.execute(QStringLiteral("CREATE TABLE t (v UNIQUE)"));
    db.execute(QStringLiteral("INSERT INTO t VALUES (1)"));

    struct Case {
        const char* name;
        std::function<void()> call;
        int code;
        QString message;
    };
    // SQLITE_ROW and SQLITE_OK are not errors to the engine, yet execute throws for both: a
    // statement that gives rows is not one for execute, and text of blanks compiles to no
    // statement at all.
    const std::array cases{
        Case{"rows from execute", [&] { db.execute(QStringLiteral("SELECT v FROM t")); }, SQLITE_ROW,
             QStringLiteral("another row available")},
        Case{"empty statement", [&] { db.execute(QStringLiteral("  ")); }, SQLITE_OK, QStringLiteral("not an error")},
        Case{"syntax", [&] { db.execute(QStringLiteral("SELEC 1")); }, SQLITE_ERROR,
             QStringLiteral("near \"SELEC\": syntax error")},
        Case{"constraint", [&] { db.execute(QStringLiteral("INSERT INTO t VALUES (1)")); }, SQLITE_CONSTRAINT,
             QStringLiteral("UNIQUE constraint failed: t.v")},
        Case{"bind out of range",
             [&] {
                 // There is one placeholder and two values, so binding the second one fails at
                 // index 2 before the statement has run.
                 db.execute(QStringLiteral("INSERT INTO t VALUES (?)"), {Binding::int64(1), Binding::int64(2)});
             },
             SQLITE_RANGE, QStringLiteral("column index out of range")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto error = errorOf(c.call);
        ASSERT_TRUE(error);
        EXPECT_EQ(error->code(), c.code);
        EXPECT_EQ(error->message(), c.message);
    }
    // Only the row from the setup is left: neither the duplicate nor the insert with too many
    // values was stored.
    EXPECT_EQ(count(db, QStringLiteral("SELECT count(*) FROM t")), 1);
    // The text shows the code as a number, not as the name of its constant.
    EXPECT_EQ(SQLCipherConnectionError(26, QStringLiteral("file is not a database")).description(),
              QStringLiteral("SQLCipherConnectionError(code: 26, message: file is not a database)"));
}

TEST_F(SQLCipherConnectionTest, EveryCallAfterCloseFailsAsClosedAndClosingAgainDoesNothing)
{
    SQLCipherConnection db(path, key, noMigration);
    db.close();
    // The transaction body and the withHandle callback do nothing, so an error can come only from
    // the connection itself. count stands for query here.
    const std::array<std::function<void()>, 5> calls{
        [&] { db.execute(QStringLiteral("SELECT 1")); },
        [&] { count(db, QStringLiteral("SELECT 1")); },
        [&] { db.transaction([] {}); },
        [&] { db.setUserVersion(1); },
        [&] { db.withHandle([](sqlite3*) {}); },
    };
    for (std::size_t i = 0; i < calls.size(); ++i) {
        SCOPED_TRACE(i);
        const auto error = errorOf(calls[i]);
        ASSERT_TRUE(error);
        EXPECT_EQ(*error, SQLCipherConnectionError(21, QStringLiteral("database is closed")));
    }
    EXPECT_NO_THROW(db.close());
}

TEST_F(SQLCipherConnectionTest, BindingsStoreWhatTheirCaseSays)
{
    SQLCipherConnection db(path, key, noMigration);
    // v has no declared type, so SQLite stores what is bound without converting it, and typeof
    // reports the type that the binding chose.
    db.execute(QStringLiteral("CREATE TABLE t (n INTEGER PRIMARY KEY, v)"));
    struct Case {
        const char* name;
        Binding binding;
        QString type;
        QString shown;
    };
    // hex() shows a blob's own bytes but turns a number into text first: 0.5 becomes the
    // characters 30 2E 35, and the smallest int64 starts with 2D for its minus sign. The blob is
    // given its length of 2 because its first byte is zero, where a plain C string would end.
    const std::array cases{
        Case{"empty blob is a zero-length blob", Binding::blob({}), QStringLiteral("blob"), QStringLiteral("")},
        Case{"blob", Binding::blob(QByteArray("\x00\xff", 2)), QStringLiteral("blob"), QStringLiteral("00FF")},
        Case{"text stops at a zero byte", Binding::text(QStringLiteral("ab") + QChar(0) + QStringLiteral("cd")),
             QStringLiteral("text"), QStringLiteral("6162")},
        Case{"int64", Binding::int64(std::numeric_limits<std::int64_t>::min()), QStringLiteral("integer"),
             QStringLiteral("2D39323233333732303336383534373735383038")},
        Case{"double", Binding::real(0.5), QStringLiteral("real"), QStringLiteral("302E35")},
        Case{"null", Binding::null(), QStringLiteral("null"), QStringLiteral("")},
    };
    for (std::size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(cases[i].name);
        // The index of the case is the primary key, so the query below finds this case's row and
        // no other.
        db.execute(QStringLiteral("INSERT INTO t VALUES (?, ?)"), {Binding::int64(std::int64_t(i)), cases[i].binding});
        const auto rows =
            db.query(QStringLiteral("SELECT typeof(v), hex(v) FROM t WHERE n = ?"), {Binding::int64(std::int64_t(i))},
                     [](sqlite3_stmt* s) { return std::pair(textColumn(s, 0), textColumn(s, 1)); });
        ASSERT_EQ(rows.size(), 1);
        EXPECT_EQ(rows[0].first, cases[i].type);
        EXPECT_EQ(rows[0].second.left(cases[i].shown.size()), cases[i].shown);
    }
}

TEST_F(SQLCipherConnectionTest, OneStatementRunsForEachSetOfBindingsWithItsOwnRows)
{
    SQLCipherConnection db(path, key, noMigration);
    db.execute(QStringLiteral("CREATE TABLE t (k, v)"));
    // The row with a NULL key is there for the set that binds nothing: NULL IS NULL is true, while
    // a comparison with = would never match it.
    db.execute(QStringLiteral("INSERT INTO t VALUES (1, 'a'), (2, 'b'), (2, 'c'), (NULL, 'n')"));
    const auto values = [](sqlite3_stmt* s) { return textColumn(s, 0); };

    // A set binding fewer values leaves the rest NULL, not the last set's.
    const auto rows = db.queryEach(QStringLiteral("SELECT v FROM t WHERE k IS ?1 ORDER BY v"),
                                   {{Binding::int64(2)}, {Binding::int64(9)}, {}, {Binding::int64(1)}}, values);
    // There is one list per set, in the order of the sets: 2 gives b and c, 9 gives an empty list
    // that still holds its place, the empty set gives n, and 1 gives a.
    EXPECT_EQ(rows, (QList<QList<QString>>{
                        {QStringLiteral("b"), QStringLiteral("c")}, {}, {QStringLiteral("n")}, {QStringLiteral("a")}}));
    // No sets means no runs, so the result is empty although the table has four rows.
    EXPECT_TRUE(db.queryEach(QStringLiteral("SELECT v FROM t"), {}, values).isEmpty());

    // A failing run inside a transaction takes the runs before it back too.
    db.execute(QStringLiteral("CREATE UNIQUE INDEX t_v ON t (v)"));
    const auto failure = errorOf([&] {
        db.transaction([&] {
            // The first set stores x, the second collides with the a from the setup. RETURNING
            // makes the insert give rows for the mapper.
            db.queryEach(QStringLiteral("INSERT INTO t VALUES (3, ?) RETURNING v"),
                         {{Binding::text(QStringLiteral("x"))}, {Binding::text(QStringLiteral("a"))}}, values);
        });
    });
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->code(), SQLITE_CONSTRAINT);
    // The four rows of the setup remain, so x went back with the transaction.
    EXPECT_EQ(count(db, QStringLiteral("SELECT count(*) FROM t")), 4);
}

TEST_F(SQLCipherConnectionTest, AStatementRunAgainStartsCleanAlsoInsideItsOwnRowsAndAfterAFailure)
{
    SQLCipherConnection db(path, key, noMigration);
    db.execute(QStringLiteral("CREATE TABLE t (k, v UNIQUE)"));
    db.execute(QStringLiteral("INSERT INTO t VALUES (1, 'a'), (2, 'b')"));
    const auto values = [](sqlite3_stmt* s) { return textColumn(s, 0); };
    // The texts are kept in variables so that later runs pass exactly the same SQL, which is when
    // a prepared statement can be used again.
    const QString byKey = QStringLiteral("SELECT v FROM t WHERE k IS ?1");
    const QString all = QStringLiteral("SELECT v FROM t ORDER BY v");

    // No binding of the run before carries over.
    EXPECT_EQ(db.query(byKey, {Binding::int64(1)}, values), QList<QString>{QStringLiteral("a")});
    // No row has a NULL key in this table, so an unbound ?1 matches nothing. A 1 left from the run
    // above would give a.
    EXPECT_TRUE(db.query(byKey, {}, values).isEmpty());

    // The same text run from a row of its own run reads every row too.
    QList<QString> inner;
    // The outer query has two rows, and for each of them the inner one runs to its end, so inner
    // collects a and b twice. If both stepped one statement, the inner run would use up or restart
    // the rows of the outer.
    const auto outer = db.query(all, {}, [&](sqlite3_stmt* s) {
        inner += db.query(all, {}, values);
        return textColumn(s, 0);
    });
    EXPECT_EQ(outer, (QList<QString>{QStringLiteral("a"), QStringLiteral("b")}));
    EXPECT_EQ(inner, (QList<QString>{QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("a"), QStringLiteral("b")}));

    // A run that failed leaves the statement fit for the next.
    const QString insert = QStringLiteral("INSERT INTO t VALUES (?, ?)");
    const auto failure = errorOf([&] { db.execute(insert, {Binding::int64(3), Binding::text(QStringLiteral("a"))}); });
    ASSERT_TRUE(failure);
    // The low byte is the primary code. An extended code keeps it there and adds its detail in the
    // bits above.
    EXPECT_EQ(failure->code() & 0xff, SQLITE_CONSTRAINT);
    // The same text with a new value must neither repeat the earlier error nor keep the a that was
    // bound before. The third row shows that c went in.
    db.execute(insert, {Binding::int64(3), Binding::text(QStringLiteral("c"))});
    EXPECT_EQ(db.query(all, {}, values).size(), 3);
}

TEST_F(SQLCipherConnectionTest, FailedTransactionLeavesNoTraceAndReportsTheBodysError)
{
    SQLCipherConnection db(path, key, noMigration);
    db.execute(QStringLiteral("CREATE TABLE t (v UNIQUE)"));
    db.execute(QStringLiteral("INSERT INTO t VALUES (1)"));

    struct BodyError : std::runtime_error {
        BodyError() : std::runtime_error("body") {}
    };
    // The insert succeeds before the body throws, so there is something to roll back. BodyError
    // must come out with its own type.
    EXPECT_THROW(db.transaction([&] {
        db.execute(QStringLiteral("INSERT INTO t VALUES (2)"));
        throw BodyError();
    }),
                 BodyError);
    // Here the engine ends the body: 3 goes in, then 1 breaks the UNIQUE column, and the caller
    // must get that constraint error.
    const auto engine = errorOf([&] {
        db.transaction([&] {
            db.execute(QStringLiteral("INSERT INTO t VALUES (3)"));
            db.execute(QStringLiteral("INSERT INTO t VALUES (1)"));
        });
    });
    ASSERT_TRUE(engine);
    EXPECT_EQ(engine->code(), SQLITE_CONSTRAINT);
    EXPECT_EQ(count(db, QStringLiteral("SELECT group_concat(v) FROM t")), 1);

    // A mapper's error ends the query and reaches the caller.
    EXPECT_THROW(db.query(QStringLiteral("SELECT v FROM t"), {}, [](sqlite3_stmt*) -> int { throw BodyError(); }), BodyError);
}

TEST_F(SQLCipherConnectionTest, CallsFromManyThreadsAreSerialisedAndNestedCallsRunInline)
{
    SQLCipherConnection db(path, key, noMigration);
    db.execute(QStringLiteral("CREATE TABLE t (thread INTEGER, n INTEGER)"));

    constexpr int threads = 4;
    constexpr int perThread = 25;
    std::vector<std::thread> workers;
    for (int t = 0; t < threads; ++t) {
        // db is shared by reference, but t is copied because the loop changes it while the threads
        // start. An exception that left this function would end the process, as std::thread does
        // not pass it on.
        workers.emplace_back([&db, t] {
            for (int n = 0; n < perThread; ++n) {
                // The body and its mapper call back into the connection from
                // inside its own queue.
                db.transaction([&] {
                    // The number of rows this thread has so far is its next n: 0 in the first pass
                    // and 24 in the last. Reading and inserting share one transaction.
                    const auto next = db.query(QStringLiteral("SELECT count(*) FROM t WHERE thread = ?"), {Binding::int64(t)},
                                               [&](sqlite3_stmt* s) {
                                                   // This call is three levels deep on one thread:
                                                   // withHandle in a mapper in a transaction body. If
                                                   // it were queued behind the call that is running, it
                                                   // would wait for itself for ever.
                                                   db.withHandle([](sqlite3* handle) { return sqlite3_get_autocommit(handle); });
                                                   return sqlite3_column_int64(s, 0);
                                               });
                    db.execute(QStringLiteral("INSERT INTO t VALUES (?, ?)"), {Binding::int64(t), Binding::int64(next.value(0))});
                });
            }
        });
    }
    // Joining comes before the counts, so that all inserts are done, and before db, which the
    // threads use by reference, goes out of scope.
    for (auto& worker : workers)
        worker.join();
    // Four threads with 25 inserts each make 100 rows.
    EXPECT_EQ(count(db, QStringLiteral("SELECT count(*) FROM t")), threads * perThread);
    // Every thread saw its own rows without interleaving: numbers 0..24, once each.
    EXPECT_EQ(count(db, QStringLiteral("SELECT count(DISTINCT thread || ':' || n) FROM t")), threads * perThread);
    EXPECT_EQ(count(db, QStringLiteral("SELECT max(n) FROM t")), perThread - 1);
}
