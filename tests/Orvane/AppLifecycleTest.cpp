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

// The application with data, settings and runtime folders of its own,
// started with the arguments.
struct OwnApplication {
    explicit OwnApplication(const QStringList& arguments = {})
        : env(ownEnvironment(data, runtime)),
          logs(data.filePath(QStringLiteral("orvane/Logs")))
    {
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), config.path());
        process.setProcessEnvironment(env);
        process.setProcessChannelMode(QProcess::ForwardedChannels);
        process.start(QStringLiteral(ORVANE_APP_BINARY), arguments);
    }

    QTemporaryDir data;
    QTemporaryDir config;
    QTemporaryDir runtime;
    QProcessEnvironment env;
    QDir logs;
    QProcess process;
};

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
    OwnApplication own;
    QProcess& app = own.process;
    ASSERT_TRUE(app.waitForStarted(10000));
    // A first launch opens its setup window, which then holds the focus: the
    // windows' QML loaded (a QML error exits 1 before any window opens).
    const QDir& logs = own.logs;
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

TEST(OrvaneApp, OnlyTheApplicationLogWritesTheDailyLogFileAndQtsOwnMessagesGoToTheTerminal)
{
    QTemporaryDir data;
    QTemporaryDir runtime;
    QProcess app;
    app.setProcessEnvironment(ownEnvironment(data, runtime));
    app.setProcessChannelMode(QProcess::SeparateChannels);
    app.start(QStringLiteral(ORVANE_APP_BINARY), {QStringLiteral("orvane://open")});
    ASSERT_TRUE(app.waitForStarted(10000));

    const QDir logs(data.filePath(QStringLiteral("orvane/Logs")));
    // A line of the application log: the daily file exists and is written.
    waitForLogLine(app, logs, QStringLiteral("activation: "));
    ::kill(pid_t(app.processId()), SIGTERM);
    ASSERT_TRUE(app.waitForFinished(10000));
    const QString terminal = QString::fromUtf8(app.readAllStandardError());
    const QString daily = dailyLogText(logs);

    const QString qtLine = QStringLiteral("started with URL: orvane://open");
    EXPECT_TRUE(terminal.contains(qtLine)) << terminal.toStdString();
    EXPECT_FALSE(daily.contains(qtLine)) << daily.toStdString();
    EXPECT_TRUE(daily.contains(QStringLiteral("activation: "))) << daily.toStdString();
}

TEST(OrvaneApp, ADeepLinkGivenToASecondStartOpensItsSectionInTheRunningOneAndQuittingRecordsACleanExit)
{
    OwnApplication own;
    QProcess& app = own.process;
    const QProcessEnvironment& env = own.env;
    ASSERT_TRUE(app.waitForStarted(10000));

    // The running instance receives once its hand-off socket exists.
    const QDir run(own.runtime.path());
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

    const QDir& logs = own.logs;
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

// A second start never runs beside the first on the same data: without an
// address it shows the running one; where it cannot reach the running one
// (another runtime folder) it leaves without opening the queue, the settings
// or the log.
TEST(OrvaneApp, ASecondStartOnTheSameDataHandsOverOrLeavesButNeverRunsBeside)
{
    OwnApplication own;
    QProcess& app = own.process;
    const QProcessEnvironment& env = own.env;
    const QDir& logs = own.logs;
    ASSERT_TRUE(app.waitForStarted(10000));
    waitForLogLine(app, logs, QStringLiteral("activation: "));
    ASSERT_EQ(app.state(), QProcess::Running);

    // The running one shows itself: its window is activated once more.
    const auto activations = [&] { return dailyLogText(logs).count(QStringLiteral("activation: ")); };
    const qsizetype activationsBefore = activations();
    QProcess second;
    second.setProcessEnvironment(env);
    second.setProcessChannelMode(QProcess::MergedChannels);
    second.start(QStringLiteral(ORVANE_APP_BINARY), {});
    ASSERT_TRUE(second.waitForFinished(30000));
    EXPECT_EQ(second.exitCode(), 0) << second.readAll().toStdString();
    QDeadlineTimer shown(30000);
    while (activations() == activationsBefore && !shown.hasExpired() && app.state() == QProcess::Running)
        app.waitForFinished(100);
    EXPECT_GT(activations(), activationsBefore) << dailyLogText(logs).toStdString();

    // The running one's socket is out of reach: the start gives up and says so.
    QTemporaryDir otherRuntime;
    // Each run restores its session once, at its start.
    const auto starts = [&] { return dailyLogText(logs).count(QStringLiteral("restore session for")); };
    const qsizetype startsBefore = starts();
    QProcessEnvironment elsewhere = env;
    elsewhere.insert(QStringLiteral("XDG_RUNTIME_DIR"), otherRuntime.path());
    QProcess stray;
    stray.setProcessEnvironment(elsewhere);
    stray.setProcessChannelMode(QProcess::MergedChannels);
    stray.start(QStringLiteral(ORVANE_APP_BINARY), {});
    // It waits out a start that does not listen yet, then tells the user.
    ASSERT_TRUE(stray.waitForFinished(60000));
    EXPECT_EQ(stray.exitCode(), 1);
    EXPECT_TRUE(QString::fromUtf8(stray.readAll()).contains(QStringLiteral("not starting a second copy")));
    EXPECT_EQ(starts(), startsBefore) << "the stray start ran as an application";
    EXPECT_TRUE(QDir(otherRuntime.path()).entryList({QStringLiteral("*.urls")}, QDir::System).isEmpty());

    ::kill(pid_t(app.processId()), SIGTERM);
    ASSERT_TRUE(app.waitForFinished(10000));
    EXPECT_EQ(app.exitCode(), 0);
}
