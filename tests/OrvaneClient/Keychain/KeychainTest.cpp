/*
 * Checks the keychain against the platform's secret store and then without one. The first test
 * writes, replaces and removes an item under two services. The second starts this test program
 * again as a child whose session bus address leads nowhere; the child expects write and read to
 * fail, and the parent then searches the child's home folder for traces of the secret. An
 * environment variable tells the two roles apart.
 */
#include "OrvaneClient/Keychain/Keychain.h"

#include "support/RunTask.h"

#include <QCoreApplication>
#include <QDirIterator>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QUuid>

#include <gtest/gtest.h>

using namespace orvane;
using namespace orvane::test;

TEST(Keychain, ItemsAreKeptPerServiceAndAccount)
{
    // The store outlives the test run, so a random account makes sure that the first read finds
    // nothing left from before.
    const QString account = QStringLiteral("probe.") + QUuid::createUuid().toString(QUuid::WithoutBraces);
    const Keychain mine(QStringLiteral("no.orvane.desktop.keychain-test"));
    const Keychain other(QStringLiteral("no.orvane.desktop.keychain-test.other"));

    EXPECT_EQ(runTask(mine.read(account)).status, Keychain::Status::itemNotFound);
    // Removing an item that does not exist counts as success, so callers need not look first.
    EXPECT_EQ(runTask(mine.remove(account)), Keychain::Status::success);

    ASSERT_EQ(runTask(mine.write(account, QByteArray(32, '\x7f'))), Keychain::Status::success);
    EXPECT_EQ(runTask(other.read(account)).status, Keychain::Status::itemNotFound);

    // A second write replaces the item. The new value is shorter and has other bytes, so remains
    // of the old one would show in the comparison.
    ASSERT_EQ(runTask(mine.write(account, QByteArray(16, '\x01'))), Keychain::Status::success);
    const auto read = runTask(mine.read(account));
    EXPECT_EQ(read.status, Keychain::Status::success);
    EXPECT_EQ(read.data, QByteArray(16, '\x01'));

    EXPECT_EQ(runTask(mine.remove(account)), Keychain::Status::success);
    EXPECT_EQ(runTask(mine.read(account)).status, Keychain::Status::itemNotFound);
}

namespace {
const char* const withoutServiceMark = "ORVANE_KEYCHAIN_WITHOUT_SERVICE";
const QByteArray secret("the secret 4711");
} // namespace

// Where no keyring answers, a write fails rather than keeping the secret in a
// plain file. The session bus is chosen once per process, so the case runs
// again in a child process whose bus leads nowhere, on a desktop whose
// keyring library falls back to a plain file when it is allowed to.
TEST(Keychain, WithoutTheSecretServiceAWriteFailsAndKeepsNothingInPlainText)
{
    const Keychain keychain(QStringLiteral("no.orvane.desktop.keychain-test"));
    // The child's branch. It must return before the code below, or each child would start another
    // one.
    if (qEnvironmentVariableIsSet(withoutServiceMark)) {
        // Which failure is reported is left open; only success would be wrong.
        EXPECT_NE(runTask(keychain.write(QStringLiteral("plain"), secret)), Keychain::Status::success);
        EXPECT_NE(runTask(keychain.read(QStringLiteral("plain"))).status, Keychain::Status::success);
        return;
    }

    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QString::fromLatin1(withoutServiceMark), QStringLiteral("1"));
    env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"),
               QStringLiteral("unix:path=") + home.filePath(QStringLiteral("no-bus")));
    env.insert(QStringLiteral("XDG_CURRENT_DESKTOP"), QStringLiteral("KDE"));
    env.insert(QStringLiteral("KDE_SESSION_VERSION"), QStringLiteral("4"));
    // Home, config and data folders all lead into the temporary folder, so a fallback file written
    // to one of these places falls within the search at the end.
    env.insert(QStringLiteral("HOME"), home.path());
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral("config")));
    env.insert(QStringLiteral("XDG_DATA_HOME"), home.filePath(QStringLiteral("data")));
    QProcess child;
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::MergedChannels);
    // The filter must match this test's own name, so a rename has to be made here too.
    child.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--gtest_filter=Keychain.WithoutTheSecretServiceAWriteFailsAndKeepsNothingInPlainText")});
    ASSERT_TRUE(child.waitForFinished(60000));
    const QByteArray output = child.readAll();
    EXPECT_EQ(child.exitStatus(), QProcess::NormalExit) << output.toStdString();
    EXPECT_EQ(child.exitCode(), 0) << output.toStdString();
    // The exit code is not enough, since a run whose filter matches no test can also end with 0.
    EXPECT_TRUE(output.contains("[  PASSED  ] 1 test")) << output.toStdString();

    for (QDirIterator files(home.path(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories); files.hasNext();) {
        QFile file(files.next());
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << file.fileName().toStdString();
        const QByteArray text = file.readAll();
        // Looks for the plain bytes and also for Base64 and hex, because a store that merely
        // encodes the secret would still keep it readable.
        EXPECT_FALSE(text.contains(secret) || text.contains(secret.toBase64()) || text.contains(secret.toHex()))
            << file.fileName().toStdString();
    }
}
