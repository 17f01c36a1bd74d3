#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <csignal>

TEST(OrvaneApp, StartsOffscreenAndExitsCleanlyOnSigterm)
{
    QProcess app;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("QT_QUICK_BACKEND"), QStringLiteral("software"));
    app.setProcessEnvironment(env);
    app.setProcessChannelMode(QProcess::ForwardedChannels);
    app.start(QStringLiteral(ORVANE_APP_BINARY), {});
    ASSERT_TRUE(app.waitForStarted(10000));
    // Still running after start-up means the window loaded; a QML error exits 1.
    EXPECT_FALSE(app.waitForFinished(3000)) << "exited early with " << app.exitCode();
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
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("QT_QUICK_BACKEND"), QStringLiteral("software"));
    env.insert(QStringLiteral("XDG_DATA_HOME"), data.path());
    // A runtime folder of its own, so no other instance takes the URL over.
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime.path());
    app.setProcessEnvironment(env);
    app.setProcessChannelMode(QProcess::ForwardedChannels);
    app.start(QStringLiteral(ORVANE_APP_BINARY), {QStringLiteral("orvane://open")});
    ASSERT_TRUE(app.waitForStarted(10000));

    const QDir logs(data.filePath(QStringLiteral("orvane/Logs")));
    const auto logText = [&logs] {
        QString text;
        for (const QString& name : logs.entryList({QStringLiteral("orvane-*.log")}, QDir::Files)) {
            QFile file(logs.filePath(name));
            if (file.open(QIODevice::ReadOnly))
                text += QString::fromUtf8(file.readAll());
        }
        return text;
    };
    const QString expected = QStringLiteral("orvane.app info: started with URL: orvane://open");
    QDeadlineTimer deadline(30000);
    while (!logText().contains(expected) && !deadline.hasExpired() && app.state() == QProcess::Running)
        app.waitForFinished(100);

    ::kill(pid_t(app.processId()), SIGTERM);
    ASSERT_TRUE(app.waitForFinished(10000));
    EXPECT_TRUE(logText().contains(expected)) << logText().toStdString();
}
