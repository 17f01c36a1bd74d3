// Signing out from the account tab while the keyring refuses to delete the
// credentials, on a session bus and a keyring of this test's own (see
// own-keyring-session): the keyring is stopped, the refusal is logged and the
// sign-out goes on; the signed-out marker keeps the next launch signed out.
#include "Settings/AccountSettingsModel.h"
#include "Settings/LaunchAtLoginSettings.h"
#include "Settings/SettingsWindowModel.h"
#include "Shell/SidebarCountSettings.h"

#include "OrvaneAppCore/Application/AppViewModel.h"
#include "OrvaneClient/Api/DravikClient.h"
#include "OrvaneClient/Config/AppearanceSettings.h"
#include "OrvaneClient/Storage/ChunkQueueManager.h"

#include "Orvane/NotesList/PaneWindow.h"
#include "Orvane/NotesList/SignedInApp.h"
#include "support/ViewShots.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QtQml/qqmlextensionplugin.h>

#include <gtest/gtest.h>

#include <csignal>

Q_IMPORT_QML_PLUGIN(OrvaneDesignPlugin)
Q_IMPORT_QML_PLUGIN(Orvane_SettingsPlugin)
Q_IMPORT_QML_PLUGIN(Orvane_SignInPlugin)
Q_IMPORT_QML_PLUGIN(Orvane_TrayPlugin)

using namespace orvane;
using namespace orvane::test;
using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {

const QString secrets = u"org.freedesktop.secrets"_s;

bool keyringRunning()
{
    return QDBusConnection::sessionBus().interface()->isServiceRegistered(secrets).value();
}

bool stopKeyring()
{
    const uint pid = QDBusConnection::sessionBus().interface()->servicePid(secrets).value();
    if (pid == 0 || ::kill(pid_t(pid), SIGTERM) != 0)
        return false;
    return waitUntil([] { return !keyringRunning(); });
}

bool startKeyring()
{
    QProcess daemon;
    daemon.start(u"gnome-keyring-daemon"_s, {u"--daemonize"_s, u"--unlock"_s, u"--components=secrets"_s});
    daemon.write(qgetenv("ORVANE_TEST_KEYRING_PASSWORD"));
    daemon.closeWriteChannel();
    return daemon.waitForFinished(10000) && waitUntil([] { return keyringRunning(); });
}

// Started by ctest on the shared session, the test runs itself again on a
// session of its own and passes when that run passes.
bool ranOnOwnSession()
{
    if (!qEnvironmentVariableIsEmpty("ORVANE_TEST_KEYRING_PASSWORD"))
        return false;
    const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
    QProcess run;
    run.setProcessChannelMode(QProcess::ForwardedChannels);
    run.start(QStringLiteral(ORVANE_OWN_KEYRING_SESSION),
              {QCoreApplication::applicationFilePath(),
               u"--gtest_filter=%1.%2"_s.arg(QString::fromUtf8(test->test_suite_name()), QString::fromUtf8(test->name()))});
    EXPECT_TRUE(run.waitForFinished(170'000));
    EXPECT_EQ(run.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(run.exitCode(), 0);
    return true;
}

} // namespace

TEST(SettingsKeyringTest, ASignOutTheKeyringRefusesIsLoggedAndStillEndsSignedOut)
{
    if (ranOnOwnSession())
        return;
    SignedInApp app;
    AppViewModel& model = app.model();
    QTemporaryDir autostart;
    AppearanceSettings appearance(app.rig->defaults);
    SidebarCountSettings counts(app.rig->defaults);
    LaunchAtLoginSettings launch(AutostartEntry(autostart.path(), u"orvane"_s));
    SettingsWindowModel settings(model, {&appearance, &launch, &counts, nullptr, &app.rig->continuous});
    app.rig->defaults.setValue(settingsTabPersistenceKey(), u"account"_s);
    PaneWindow window(u"Orvane/Settings/SettingsView.qml"_s, {{u"settings"_s, QVariant::fromValue(&settings)}}, smallWindow.size);
    ASSERT_EQ(window.failure(), QString());
    ASSERT_FALSE(app.rig->keyringItems().isEmpty());
    const QString queueFile = model.chunkQueueManager().queueFileURL(u"local"_s, SignedInApp::org);
    ASSERT_TRUE(QFileInfo::exists(queueFile));

    ASSERT_TRUE(stopKeyring());
    window.click(window.item(u"accountSignOut"_s));
    ASSERT_TRUE(waitUntil([&] { return model.phaseKind() == SessionPhase::Kind::signedOut; }, 60s))
        << app.rig->logLines().join(u"\n"_s).toStdString();
    EXPECT_FALSE(app.rig->logLines().filter(u"] sign out: auth cleanup failed — "_s).isEmpty());
    EXPECT_FALSE(QFileInfo::exists(queueFile));
    EXPECT_EQ(model.client().activeOrganisationID(), std::nullopt);
    EXPECT_TRUE(waitUntil([&] { return !settings.account()->isSigningOut(); }));

    // The credentials the keyring kept do not sign the next launch in.
    ASSERT_TRUE(startKeyring());
    AppViewModel& next = app.rig->launch();
    ASSERT_TRUE(waitUntil([&] { return next.session().hasAttemptedRestore() && next.liveUpdates() != nullptr; }, 30s));
    EXPECT_EQ(next.phaseKind(), SessionPhase::Kind::signedOut);
    EXPECT_TRUE(app.rig->logged(u"auth restore: no stored credentials"_s)) << app.rig->logLines().join(u"\n"_s).toStdString();
}
