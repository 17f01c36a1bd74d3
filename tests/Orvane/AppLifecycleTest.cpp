#include <QProcess>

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
