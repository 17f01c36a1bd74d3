/*
 * Runs keyring jobs against the desktop's secret service and checks the stored items from outside
 * with secret-tool. The write, read and remove helpers each build one job and pass it to finish,
 * which turns its signal into an Outcome; runTask makes that a plain blocking call.
 */
#include "support/RunTask.h"

#include <QCoro/QCoroSignal>
#include <QProcess>
#include <QUuid>
#include <qt6keychain/keychain.h>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

using namespace orvane::test;

namespace {
const QString service = QStringLiteral("no.orvane.desktop.foundation-test");

struct Outcome {
    QKeychain::Error error;
    QByteArray data;
};

QCoro::Task<Outcome> finish(QKeychain::Job* job)
{
    // A job deletes itself after its finished signal by default, but the error and data are read
    // after that, so finish takes over ownership and deletes the job itself.
    job->setAutoDelete(false);
    job->start();
    co_await qCoro(job, &QKeychain::Job::finished);
    Outcome out{job->error(), {}};
    if (auto* read = qobject_cast<QKeychain::ReadPasswordJob*>(job))
        out.data = read->binaryData();
    delete job;
    co_return out;
}

Outcome write(const QString& key, const QByteArray& data)
{
    auto* job = new QKeychain::WritePasswordJob(service);
    // With the fallback off, an absent keyring gives an error instead of a plain-text copy in the
    // settings.
    job->setInsecureFallback(false);
    job->setKey(key);
    job->setBinaryData(data);
    return runTask(finish(job));
}

Outcome read(const QString& key)
{
    auto* job = new QKeychain::ReadPasswordJob(service);
    job->setInsecureFallback(false);
    job->setKey(key);
    return runTask(finish(job));
}

Outcome remove(const QString& key)
{
    auto* job = new QKeychain::DeletePasswordJob(service);
    job->setInsecureFallback(false);
    job->setKey(key);
    return runTask(finish(job));
}

QString secretToolLookup(const QString& key)
{
    QProcess tool;
    // QtKeychain's libsecret back-end stores the key and service as attributes.
    tool.start(QStringLiteral("secret-tool"), {u"search"_s, u"--all"_s, u"user"_s, key, u"server"_s, service});
    tool.waitForFinished(10000);
    return QString::fromUtf8(tool.readAllStandardOutput() + tool.readAllStandardError());
}
} // namespace

TEST(Keyring, WriteReadOverwriteDeleteRoundTripOnTheSecretService)
{
    // A fresh key per run keeps items left by an aborted run from affecting this one.
    const QString key = QStringLiteral("round-trip.") + QUuid::createUuid().toString(QUuid::WithoutBraces);
    // The length is explicit because the data starts with a zero byte, which would otherwise end
    // it at once: 4 raw bytes plus the 6 of " first" make 10.
    const QByteArray first("\x00\x01\xfe\xff first", 10);

    ASSERT_EQ(write(key, first).error, QKeychain::NoError);
    Outcome got = read(key);
    ASSERT_EQ(got.error, QKeychain::NoError);
    EXPECT_EQ(got.data, first);

    EXPECT_TRUE(secretToolLookup(key).contains(key)) << secretToolLookup(key).toStdString();

    ASSERT_EQ(write(key, "second").error, QKeychain::NoError);
    EXPECT_EQ(read(key).data, QByteArray("second"));

    ASSERT_EQ(remove(key).error, QKeychain::NoError);
    EXPECT_EQ(read(key).error, QKeychain::EntryNotFound);
    EXPECT_FALSE(secretToolLookup(key).contains(key));
}

TEST(Keyring, MissingItemReadsAsNotFound)
{
    EXPECT_EQ(read(QStringLiteral("never-written.") + QUuid::createUuid().toString()).error, QKeychain::EntryNotFound);
}
