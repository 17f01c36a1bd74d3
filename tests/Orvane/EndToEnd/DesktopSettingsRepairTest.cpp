// The program on a desktop whose settings file was damaged: the start falls
// back to the copy of the last start that read well and writes the repaired
// settings at once, so that after a clean quit the next start is the same
// user (onboarding done, the window and the pending note deliveries kept),
// and the good copy is not replaced by anything less.
#include "DesktopSession.h"

namespace orvane::test {
namespace {

using DesktopSettingsRepair = DesktopSessionTest;

QJsonObject readObject(const QString& path)
{
    return QJsonDocument::fromJson(readAll(path).toUtf8()).object();
}

TEST_F(DesktopSettingsRepair, ARepairedSettingsFileIsWrittenAtOnceAndTheNextStartKeepsTheUser)
{
    const QString folder = env.value(u"XDG_CONFIG_HOME"_s) + u"/orvane"_s;
    const QString file = folder + u"/defaults.json"_s;
    const QString previous = file + u".previous"_s;
    ASSERT_TRUE(QDir().mkpath(folder));
    // What an earlier start that read well kept: a user past onboarding,
    // with a window placed and a note still to be saved.
    const QJsonObject user{{u"orvane.onboarding.completed"_s, true},
                           {u"orvane.window.main.frame"_s, u"120,80,900,640"_s},
                           {u"orvane.delivery.pendingSessions"_s, QJsonArray{u"s-41"_s}}};
    {
        QFile copy(previous);
        ASSERT_TRUE(copy.open(QIODevice::WriteOnly));
        copy.write(QJsonDocument(user).toJson());
        QFile damaged(file);
        ASSERT_TRUE(damaged.open(QIODevice::WriteOnly));
        damaged.write("{\"orvane.onboarding.completed\": tr");
    }
    const auto keepsTheUser = [&](const QJsonObject& settings) {
        for (auto it = user.begin(); it != user.end(); ++it)
            if (settings.value(it.key()) != it.value())
                return false;
        return true;
    };

    // The start says it fell back, and the repaired file is there at once.
    ASSERT_TRUE(startProgram()) << "the local back-end did not start";
    ASSERT_TRUE(waitUntil([&] { return terminalLog().contains(u"are corrupt"_s); }, 60s))
        << terminalLog().right(4000).toStdString();
    EXPECT_TRUE(terminalLog().contains(u"started from the copy of an earlier start"_s));
    EXPECT_TRUE(readAll(file + u".corrupt"_s).startsWith(u"{\"orvane.onboarding.completed\": tr"_s));
    ASSERT_TRUE(waitUntil([&] { return keepsTheUser(readObject(file)); }, 10s)) << readAll(file).toStdString();
    // No setup window: the user is past onboarding.
    ASSERT_NO_FATAL_FAILURE(openTrayPanel());
    EXPECT_FALSE(waitForNamed(u"Kom i gang"_s, AccessibilityBus::pushButton, 5s));

    // A clean quit, and a start again.
    const qint64 first = programPid();
    ASSERT_NE(first, 0);
    ::kill(pid_t(first), SIGTERM);
    ASSERT_TRUE(app->process.waitForFinished(30000)) << "the program did not quit";
    ASSERT_TRUE(applicationLog().contains(u"clean exit recorded"_s)) << applicationLog().right(4000).toStdString();
    EXPECT_TRUE(keepsTheUser(readObject(file))) << readAll(file).toStdString();

    ASSERT_TRUE(startProgram()) << "the local back-end did not start a second time";
    ASSERT_TRUE(waitUntil([&] { return programPid() != 0 && programPid() != first; }, 30s));
    ASSERT_NO_FATAL_FAILURE(openTrayPanel());
    EXPECT_FALSE(waitForNamed(u"Kom i gang"_s, AccessibilityBus::pushButton, 5s)) << "onboarding started over";
    // The second start's terminal is a file of its own.
    const QString secondRun = terminalLog();
    EXPECT_FALSE(secondRun.contains(u"are corrupt"_s)) << secondRun.toStdString();
    EXPECT_TRUE(keepsTheUser(readObject(file))) << readAll(file).toStdString();
    // The good copy is still the user's, not a stripped file's.
    EXPECT_TRUE(keepsTheUser(readObject(previous))) << readAll(previous).toStdString();
    screenshot(u"desktop-e2e-settings-repaired"_s);
}

} // namespace
} // namespace orvane::test
