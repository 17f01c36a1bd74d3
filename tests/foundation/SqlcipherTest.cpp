/*
 * Checks the linked SQLCipher library in two ways: its reported cipher settings, and a database
 * file written with a raw key. That file is reopened here, then read by a separate Node program
 * with the right key and a wrong one, and by the plain sqlite3 tool. The helpers reduce query
 * results and program runs to text that can be compared.
 */
#include "support/TestPaths.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>

#include <sqlite3.h>

#include <gtest/gtest.h>

#include <random>

using namespace Qt::StringLiterals;

using namespace orvane::test;

namespace {
QByteArray randomKey()
{
    std::random_device device;
    // 32 bytes give the 64 hex digits that SQLCipher takes as a raw 256-bit key.
    QByteArray key(32, '\0');
    for (auto& byte : key)
        byte = char(device());
    return key;
}

sqlite3* openKeyed(const QString& path, const QByteArray& key)
{
    sqlite3* db = nullptr;
    EXPECT_EQ(sqlite3_open_v2(path.toUtf8().constData(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr), SQLITE_OK);
    // The x'...' form hands over the key itself, so no passphrase derivation takes place. It has
    // to be the first statement on the connection, before anything touches the pages. A wrong key
    // is not reported here but at the first read.
    const QByteArray pragma = "PRAGMA key = \"x'" + key.toHex() + "'\";";
    EXPECT_EQ(sqlite3_exec(db, pragma.constData(), nullptr, nullptr, nullptr), SQLITE_OK);
    return db;
}

// Runs the statements and joins all values, each followed by a bar, with nothing extra between
// rows: (1, 00FF) and (2, 0102) become "1|00FF|2|0102|". Statements without rows give an empty
// string, and an error replaces whatever was collected.
QString exec(sqlite3* db, const char* sql)
{
    QString out;
    char* error = nullptr;
    sqlite3_exec(
        db, sql,
        [](void* target, int n, char** values, char**) {
            auto* text = static_cast<QString*>(target);
            for (int i = 0; i < n; ++i)
                text->append(QString::fromUtf8(values[i] ? values[i] : "NULL")).append(QLatin1Char('|'));
            return 0;
        },
        &out, &error);
    if (error) {
        out = QStringLiteral("error: ") + QString::fromUtf8(error);
        // SQLite allocated the message, so it must be released with SQLite's own function.
        sqlite3_free(error);
    }
    return out;
}

struct ProcessResult {
    int exitCode;
    QString output;
};

ProcessResult run(const QString& program, const QStringList& arguments)
{
    QProcess process;
    // Lets scripts such as dbcheck.mjs be named without a path.
    process.setWorkingDirectory(peersDir());
    process.start(program, arguments);
    process.waitForFinished(30000);
    // Both streams are joined so that an error message is found whichever one a tool writes it to.
    return {process.exitCode(), QString::fromUtf8(process.readAllStandardOutput() + process.readAllStandardError())};
}
} // namespace

TEST(Sqlcipher, IsBuiltWithTheCodecAndOpensslKeepingTheSqlcipher4Defaults)
{
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open_v2(":memory:", &db, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
    EXPECT_EQ(exec(db, "PRAGMA key = 'probe';"), QStringLiteral("ok|"));
    EXPECT_EQ(exec(db, "PRAGMA cipher_version;"), QStringLiteral("4.5.5 community|"));
    EXPECT_EQ(exec(db, "PRAGMA cipher_provider;"), QStringLiteral("openssl|"));
    EXPECT_TRUE(exec(db, "PRAGMA cipher_provider_version;").startsWith(QStringLiteral("OpenSSL 3.")));
    // Page size, key derivation and HMAC settings shape the file, so another build can open it
    // only if it uses the same ones. A changed default here would make existing files unreadable
    // under default settings.
    EXPECT_EQ(exec(db, "PRAGMA cipher_page_size;"), QStringLiteral("4096|"));
    EXPECT_EQ(exec(db, "PRAGMA kdf_iter;"), QStringLiteral("256000|"));
    EXPECT_EQ(exec(db, "PRAGMA cipher_hmac_algorithm;"), QStringLiteral("HMAC_SHA512|"));
    EXPECT_EQ(exec(db, "PRAGMA cipher_kdf_algorithm;"), QStringLiteral("PBKDF2_HMAC_SHA512|"));
    EXPECT_EQ(exec(db, "PRAGMA cipher_use_hmac;"), QStringLiteral("1|"));
    EXPECT_EQ(exec(db, "PRAGMA cipher_plaintext_header_size;"), QStringLiteral("0|"));
    sqlite3_close(db);
}

TEST(Sqlcipher, RawKeyedDatabaseReopensAndIsReadableOnlyWithTheKey)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("queue.db"));
    const QByteArray key = randomKey();

    sqlite3* db = openKeyed(path, key);
    EXPECT_EQ(exec(db, "CREATE TABLE chunk (n INTEGER PRIMARY KEY, body BLOB NOT NULL);"
                       "INSERT INTO chunk VALUES (1, x'00ff'), (2, x'0102');"),
              QString());
    // Closing first makes the next open start from the file and the key alone, with no cached
    // pages or key from this connection.
    sqlite3_close(db);

    db = openKeyed(path, key);
    EXPECT_EQ(exec(db, "SELECT n, hex(body) FROM chunk ORDER BY n;"), QStringLiteral("1|00FF|2|0102|"));
    sqlite3_close(db);

    // Another SQLite build, in SQLCipher 4 mode, with the same raw key.
    const ProcessResult other =
        run(QStringLiteral("node"), {QStringLiteral("dbcheck.mjs"), path, QString::fromLatin1(key.toHex()),
                                     QStringLiteral("SELECT n, hex(body) AS body FROM chunk ORDER BY n")});
    ASSERT_EQ(other.exitCode, 0) << other.output.toStdString();
    const QJsonArray rows = QJsonDocument::fromJson(other.output.toUtf8()).array();
    ASSERT_EQ(rows.size(), 2);
    // The column is found by the alias "body" given in the query; without it the name would be the
    // expression hex(body).
    EXPECT_EQ(rows[0].toObject().value(u"body"_s).toString(), QStringLiteral("00FF"));

    const ProcessResult wrongKey =
        run(QStringLiteral("node"), {QStringLiteral("dbcheck.mjs"), path, QString::fromLatin1(randomKey().toHex()),
                                     QStringLiteral("SELECT count(*) FROM chunk")});
    // The wrong key is a second random one of the same form, so the failure comes from its value
    // and not its length.
    EXPECT_NE(wrongKey.exitCode, 0);

    const ProcessResult plain = run(QStringLiteral("sqlite3"), {path, QStringLiteral("SELECT count(*) FROM chunk;")});
    EXPECT_NE(plain.exitCode, 0);
    // With no plaintext header the file's first bytes are not SQLite's usual signature, so the
    // plain tool rejects it as no database at all.
    EXPECT_TRUE(plain.output.contains(QStringLiteral("file is not a database"))) << plain.output.toStdString();
}
