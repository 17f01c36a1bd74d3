#include "OrvaneClient/Keychain/Keychain.h"

#include "support/RunTask.h"

#include <QUuid>

#include <gtest/gtest.h>

using namespace orvane;
using namespace orvane::test;

TEST(Keychain, ItemsAreKeptPerServiceAndAccount)
{
    const QString account = QStringLiteral("probe.") + QUuid::createUuid().toString(QUuid::WithoutBraces);
    const Keychain mine(QStringLiteral("no.orvane.desktop.keychain-test"));
    const Keychain other(QStringLiteral("no.orvane.desktop.keychain-test.other"));

    EXPECT_EQ(runTask(mine.read(account)).status, Keychain::Status::itemNotFound);
    EXPECT_EQ(runTask(mine.remove(account)), Keychain::Status::success);

    ASSERT_EQ(runTask(mine.write(account, QByteArray(32, '\x7f'))), Keychain::Status::success);
    EXPECT_EQ(runTask(other.read(account)).status, Keychain::Status::itemNotFound);

    ASSERT_EQ(runTask(mine.write(account, QByteArray(16, '\x01'))), Keychain::Status::success);
    const auto read = runTask(mine.read(account));
    EXPECT_EQ(read.status, Keychain::Status::success);
    EXPECT_EQ(read.data, QByteArray(16, '\x01'));

    EXPECT_EQ(runTask(mine.remove(account)), Keychain::Status::success);
    EXPECT_EQ(runTask(mine.read(account)).status, Keychain::Status::itemNotFound);
}
