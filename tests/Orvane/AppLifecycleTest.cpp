#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <csignal>

namespace {

// Every daily log file of the application's log folder, one after the other.
QString dailyLogText(const QDir& logs)
{
    QString text;
    for (const QString& name : logs.entryList({QStringLiteral("orvane-*.log")}, QDir::Files)) {
        QFile file(logs.filePath(name));
        if (file.open(QIODevice::ReadOnly))
            text += QString::fromUtf8(file.readAll());
    }
    return text;
}

// Offscreen, with a data and a runtime folder of its own, so that no other
// instance takes its URLs over and its log is its own.
QProcessEnvironment ownEnvironment(const QTemporaryDir& data, const QTemporaryDir& runtime)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("QT_QUICK_BACKEND"), QStringLiteral("software"));
    env.insert(QStringLiteral("XDG_DATA_HOME"), data.path());
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime.path());
    return env;
}

// Waits, while the application runs, until its log holds the text.
void waitForLogLine(QProcess& app, const QDir& logs, const QString& text)
{
    QDeadlineTimer deadline(30000);
    while (!dailyLogText(logs).contains(text) && !deadline.hasExpired() && app.state() == QProcess::Running)
        app.waitForFinished(100);
}

} // namespace

TEST(OrvaneApp, StartsOffscreenAndExitsCleanlyOnSigterm)
{
    QTemporaryDir data;
    QTemporaryDir config;
    QTemporaryDir runtime;
    QProcessEnvironment env = ownEnvironment(data, runtime);
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), config.path());
    QProcess app;
    app.setProcessEnvironment(env);
    app.setProcessChannelMode(QProcess::ForwardedChannels);
    app.start(QStringLiteral(ORVANE_APP_BINARY), {});
    ASSERT_TRUE(app.waitForStarted(10000));
    // A first launch opens its setup window, which then holds the focus: the
    // windows' QML loaded (a QML error exits 1 before any window opens).
    const QDir logs(data.filePath(QStringLiteral("orvane/Logs")));
    const QString activated = QStringLiteral("activation: ");
    waitForLogLine(app, logs, activated);
    ASSERT_EQ(app.state(), QProcess::Running) << "exited early with " << app.exitCode();
    const QString log = dailyLogText(logs);
    ASSERT_TRUE(log.contains(activated)) << log.toStdString();
    EXPECT_TRUE(log.contains(QRegularExpression(QStringLiteral("activation: .* key=true")))) << log.toStdString();
    ::kill(pid_t(app.processId()), SIGTERM);
    ASSERT_TRUE(app.waitForFinished(10000));
    EXPECT_EQ(app.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(app.exitCode(), 0);
}

TEST(OrvaneApp, WritesItsOwnLinesToTheDailyLogFile)
{
    QTemporaryDir data;
    QTemporaryDir runtime;
    QProcess app;
    app.setProcessEnvironment(ownEnvironment(data, runtime));
    app.setProcessChannelMode(QProcess::ForwardedChannels);
    app.start(QStringLiteral(ORVANE_APP_BINARY), {QStringLiteral("orvane://open")});
    ASSERT_TRUE(app.waitForStarted(10000));

    const QDir logs(data.filePath(QStringLiteral("orvane/Logs")));
    const auto logText = [&logs] { return dailyLogText(logs); };
    const QString expected = QStringLiteral("orvane.app info: started with URL: orvane://open");
    waitForLogLine(app, logs, expected);

    ::kill(pid_t(app.processId()), SIGTERM);
    ASSERT_TRUE(app.waitForFinished(10000));
    EXPECT_TRUE(logText().contains(expected)) << logText().toStdString();
}

TEST(OrvaneApp, ADeepLinkGivenToASecondStartOpensItsSectionInTheRunningOneAndQuittingRecordsACleanExit)
{
    QTemporaryDir data;
    QTemporaryDir config;
    QTemporaryDir runtime;
    QProcessEnvironment env = ownEnvironment(data, runtime);
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), config.path());
    QProcess app;
    app.setProcessEnvironment(env);
    app.setProcessChannelMode(QProcess::ForwardedChannels);
    app.start(QStringLiteral(ORVANE_APP_BINARY), {});
    ASSERT_TRUE(app.waitForStarted(10000));

    // The running instance receives once its hand-off socket exists.
    const QDir run(runtime.path());
    QDeadlineTimer listening(30000);
    while (run.entryList({QStringLiteral("*.urls")}, QDir::System).isEmpty() && !listening.hasExpired() &&
           app.state() == QProcess::Running)
        app.waitForFinished(100);
    ASSERT_FALSE(run.entryList({QStringLiteral("*.urls")}, QDir::System).isEmpty());

    QProcess second;
    second.setProcessEnvironment(env);
    second.setProcessChannelMode(QProcess::ForwardedChannels);
    second.start(QStringLiteral(ORVANE_APP_BINARY), {QStringLiteral("orvane://open/notes")});
    ASSERT_TRUE(second.waitForFinished(30000));
    EXPECT_EQ(second.exitCode(), 0);

    const QDir logs(data.filePath(QStringLiteral("orvane/Logs")));
    const auto logText = [&logs] { return dailyLogText(logs); };
    const QString opened = QStringLiteral("deeplink: opening main on notes (model=true, opener=true)");
    waitForLogLine(app, logs, opened);
    EXPECT_TRUE(logText().contains(QStringLiteral("deeplink: received orvane://open/notes"))) << logText().toStdString();
    EXPECT_TRUE(logText().contains(opened)) << logText().toStdString();

    ::kill(pid_t(app.processId()), SIGTERM);
    ASSERT_TRUE(app.waitForFinished(10000));
    EXPECT_EQ(app.exitCode(), 0);
    QFile marker(logs.filePath(QStringLiteral(".session-state")));
    ASSERT_TRUE(marker.open(QIODevice::ReadOnly));
    EXPECT_EQ(marker.readAll(), QByteArray("clean"));
    EXPECT_TRUE(logText().contains(QStringLiteral("clean exit recorded")));
}
