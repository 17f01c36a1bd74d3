#pragma once

#include "OrvaneClient/Storage/CacheKeyProviding.h"
#include "OrvaneClient/Storage/SQLCipherConnection.h"
#include "OrvanePlatform/SecureRandom.h"

#include "support/QueueDamage.h"
#include "support/TestPaths.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>

#include <sqlite3.h>

#include <exception>
#include <functional>
#include <optional>

namespace orvane::test {

inline QByteArray randomKey()
{
    return SecureRandom::bytes(32);
}

inline QByteArray fileBytes(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

inline void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        throw std::runtime_error("cannot write " + path.toStdString());
    file.write(bytes);
}

struct ProcessResult {
    int exitCode = -1;
    QString output;
    QString errors;
};

inline ProcessResult runProcess(const QString& program, const QStringList& arguments)
{
    QProcess process;
    process.setWorkingDirectory(peersDir());
    process.start(program, arguments);
    if (!process.waitForFinished(30000))
        return {};
    return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
            QString::fromUtf8(process.readAllStandardOutput()), QString::fromUtf8(process.readAllStandardError())};
}

// The rows of a query run by another SQLite build (better-sqlite3 with its
// SQLCipher 4 mode) with the raw key; throws when it cannot read the file.
inline QJsonArray foreignRows(const QString& path, const QByteArray& key, const QString& sql)
{
    const ProcessResult result =
        runProcess(QStringLiteral("node"), {QStringLiteral("dbcheck.mjs"), path, QString::fromLatin1(key.toHex()), sql});
    if (result.exitCode != 0)
        throw std::runtime_error("dbcheck: " + (result.output + result.errors).toStdString());
    return QJsonDocument::fromJson(result.output.toUtf8()).array();
}

// The query run once per parameter list by the other SQLite build: one
// entry per list, {"rows": [...]} or {"error": "..."}.
inline QJsonArray foreignRowsEach(const QString& path, const QByteArray& key, const QString& sql,
                                  const QJsonArray& parameterLists)
{
    const ProcessResult result =
        runProcess(QStringLiteral("node"), {QStringLiteral("dbcheck.mjs"), path, QString::fromLatin1(key.toHex()), sql,
                                            QString::fromUtf8(QJsonDocument(parameterLists).toJson(QJsonDocument::Compact))});
    if (result.exitCode != 0)
        throw std::runtime_error("dbcheck: " + (result.output + result.errors).toStdString());
    return QJsonDocument::fromJson(result.output.toUtf8()).array();
}

// A column-0 text reader for SQLCipherConnection::query.
inline QString textColumn(sqlite3_stmt* s, int column = 0)
{
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(s, column));
    return text ? QString::fromUtf8(text, sqlite3_column_bytes(s, column)) : QString();
}

// Counts into `commits` every transaction the connection commits from now
// on; `commits` must outlive the connection.
inline void countCommits(SQLCipherConnection& connection, int& commits)
{
    connection.withHandle([&](sqlite3* handle) {
        sqlite3_commit_hook(
            handle,
            [](void* count) {
                ++*static_cast<int*>(count);
                return 0;
            },
            &commits);
    });
}

// A fresh folder with a database path and a key in it, for the tests of one
// kind of database file.
class DatabaseFileTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    QString path = dir.filePath(QStringLiteral("org.db"));
    QByteArray key = randomKey();

    // What sqlite_master holds, by name: the creation texts.
    static QList<std::pair<QString, QString>> schema(SQLCipherConnection& c)
    {
        return c.query(QStringLiteral("SELECT name, sql FROM sqlite_master ORDER BY name"), {},
                       [](sqlite3_stmt* s) { return std::pair(textColumn(s, 0), textColumn(s, 1)); });
    }

    // A database at this user version and nothing else, as an older or a
    // newer build would leave it.
    QString plantVersion(std::int32_t version)
    {
        const QString file = dir.filePath(QString::number(version) + QStringLiteral(".db"));
        SQLCipherConnection plant(file, key, [&](SQLCipherConnection& db, std::int32_t) { db.setUserVersion(version); });
        return file;
    }

    // A file of a schema version newer than this build knows is refused with
    // exactly that message and left as it was.
    template <typename Database>
    void expectNewerVersionRefused(std::int32_t version, const QString& refusal)
    {
        SCOPED_TRACE(version);
        const QString file = plantVersion(version);
        const QByteArray before = fileBytes(file);
        try {
            Database db(file, key);
            ADD_FAILURE() << "the newer version was opened";
        } catch (const SQLCipherConnectionError& error) {
            EXPECT_EQ(error, SQLCipherConnectionError(1, refusal));
        }
        EXPECT_EQ(fileBytes(file), before);
    }
};

// Keys held in memory, for the paths where the keyring must fail on cue.
// The keyring itself is exercised by the key store's own tests and the
// end-to-end manager tests.
class MemoryKeys final : public CacheKeyProviding {
public:
    QHash<QString, QByteArray> keys;
    std::function<std::exception_ptr()> failure;
    QStringList deleted;

    QCoro::Task<QByteArray> key(QString environment, QString orgID) override
    {
        if (failure)
            std::rethrow_exception(failure());
        QByteArray& slot = keys[environment + QLatin1Char('.') + orgID];
        if (slot.isEmpty())
            slot = randomKey();
        // A copy: QCoro 0.8 moves from an lvalue named in co_return.
        co_return QByteArray(slot);
    }

    QCoro::Task<void> deleteKey(QString environment, QString orgID) override
    {
        deleted.append(environment + QLatin1Char('.') + orgID);
        keys.remove(environment + QLatin1Char('.') + orgID);
        co_return;
    }
};

} // namespace orvane::test
