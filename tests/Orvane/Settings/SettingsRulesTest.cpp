// The settings' rules without a window: the preferences objects over a real
// preferences file, the login item as the desktop reads it, the rule-folder
// and log-line lists, and the general tab's reach into the update controller.

#include "Settings/AutostartEntry.h"
#include "Settings/DiagnosticsSettingsModel.h"
#include "Settings/GeneralSettingsModel.h"
#include "Settings/LaunchAtLoginSettings.h"
#include "Settings/MeetingDetectionSettings.h"
#include "Settings/StorageSettingsModel.h"
#include "Shell/SidebarCountSettings.h"

#include "OrvaneClient/Config/AppearanceSettings.h"
#include "OrvaneClient/Delivery/AutoSaveSettings.h"
#include "OrvanePlatform/UserDefaults.h"

#include "Orvane/Settings/DesktopFileValidation.h"
#include "Orvane/Settings/UpdaterStandIn.h"
#include "support/SignalCount.h"

#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <array>

using namespace orvane;
using namespace orvane::test;
using namespace Qt::StringLiterals;

namespace {

// Each test gets a fresh object of this, and with it an empty folder and a preferences file of its
// own. The folder has to stay declared above the defaults: members are built in that order, and
// the file's path is taken from the folder.
struct SettingsRulesTest : ::testing::Test {
    QTemporaryDir folder;
    UserDefaults defaults{folder.filePath(u"defaults.json"_s)};

    // What another launch reads from the same file.
    UserDefaults reread() const { return UserDefaults(defaults.filePath()); }
};

} // namespace

TEST_F(SettingsRulesTest, MeetingDetectionIsOffUntilTurnedOnAndStoresOnlyChanges)
{
    MeetingDetectionSettings settings(defaults);
    EXPECT_FALSE(settings.enabled());
    // Two counters, because a needless write to the file and a needless notice to the view are
    // separate mistakes; the repeated call below must cause neither.
    SignalCount notified(&settings, &MeetingDetectionSettings::enabledChanged);
    SignalCount written(&defaults, &UserDefaults::changed);

    settings.setEnabled(true);
    settings.setEnabled(true);
    EXPECT_EQ(notified.count(), 1);
    EXPECT_EQ(written.count(), 1);
    // Read through a new object over the same path, so the value has to be in the file by the time
    // setEnabled has returned.
    EXPECT_EQ(reread().boolValue(MeetingDetectionSettings::key), true);

    // A second object (the onboarding's) writing the key moves this one.
    MeetingDetectionSettings other(defaults);
    // The two objects share nothing here but the defaults, so the second notice, 1 to 2, reaches
    // the first object by way of the stored key.
    other.setEnabled(false);
    EXPECT_FALSE(settings.enabled());
    EXPECT_EQ(notified.count(), 2);
}

TEST_F(SettingsRulesTest, TheAutostartFolderHonoursAnAbsoluteConfigHome)
{
    // The environment belongs to the whole process, so what this test changes would reach the
    // tests after it unless it is put back.
    const QByteArray saved = qgetenv("XDG_CONFIG_HOME");
    struct Case {
        const char* configHome;
        QString expected;
    };
    // An absolute value gets /autostart appended. A relative or an empty one is passed over in
    // favour of .config under the home folder, as the XDG base directory rules ask.
    const std::array cases{
        Case{"/tmp/orvane-config", u"/tmp/orvane-config/autostart"_s},
        Case{"relative/config", QDir::home().filePath(u".config/autostart"_s)},
        Case{"", QDir::home().filePath(u".config/autostart"_s)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.configHome);
        qputenv("XDG_CONFIG_HOME", c.configHome);
        EXPECT_EQ(AutostartEntry::userFolder(), c.expected);
    }
    // Null means the variable was not set at all, which is not the same as set to nothing, so it
    // is unset again instead of being restored as empty.
    if (saved.isNull())
        qunsetenv("XDG_CONFIG_HOME");
    else
        qputenv("XDG_CONFIG_HOME", saved);
}

TEST_F(SettingsRulesTest, LaunchAtLoginWritesAValidAutostartEntryAndRemovesIt)
{
    // Neither config nor autostart exists yet, so switching on also has to create the folders
    // above the entry.
    const QString autostart = folder.filePath(u"config/autostart"_s);
    LaunchAtLoginSettings launch(AutostartEntry(autostart, u"/opt/Orvane App/bin/orvane"_s));
    const QString file = launch.entry().filePath();
    EXPECT_FALSE(launch.isEnabled());
    SignalCount notified(&launch, &LaunchAtLoginSettings::isEnabledChanged);

    launch.setEnabled(true);
    EXPECT_TRUE(launch.isEnabled());
    ASSERT_TRUE(QFileInfo::exists(file));
    // An empty answer takes an exit code of 0 and no output. A machine without the validator fails
    // here too, as the helper then returns a sentence.
    EXPECT_EQ(desktopFileProblems(file), QString());
    // The session starts exactly the program, quoted for its space.
    QFile written(file);
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    const QString entry = QString::fromUtf8(written.readAll());
    // The line breaks at both ends pin the whole line: another key that ends in Exec would not
    // match, nor would arguments after the closing quote.
    EXPECT_TRUE(entry.contains(u"\nExec=\"/opt/Orvane App/bin/orvane\"\n"_s));
    // The same icon as the installed entry, not a generic microphone.
    EXPECT_TRUE(entry.contains(u"\nIcon=orvane\n"_s)) << entry.toStdString();
    // The next launch reads the registration from the desktop's folder.
    EXPECT_TRUE(LaunchAtLoginSettings(AutostartEntry(autostart, u"orvane"_s)).isEnabled());

    // Removing the registration deletes the file instead of marking it as hidden. This is the
    // second notice, after the one for switching on.
    launch.setEnabled(false);
    EXPECT_FALSE(launch.isEnabled());
    EXPECT_FALSE(QFileInfo::exists(file));
    EXPECT_EQ(notified.count(), 2);

    // Turning it off when nothing was registered changes nothing, silently.
    launch.setEnabled(false);
    EXPECT_FALSE(launch.isEnabled());
    EXPECT_EQ(notified.count(), 2);
}

TEST_F(SettingsRulesTest, ARefusedOrSwitchedOffEntryReadsAsOff)
{
    // A file where the folder should be: the registration fails, and the
    // switch stays off without a word.
    QFile blocker(folder.filePath(u"blocked"_s));
    // Opening for writing is what creates the file. Its path is then handed over as the autostart
    // folder, where no entry can be written.
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    LaunchAtLoginSettings refused(AutostartEntry(blocker.fileName(), u"orvane"_s));
    refused.setEnabled(true);
    // The value asked for was true; the one read back is what the disk holds.
    EXPECT_FALSE(refused.isEnabled());

    struct Case {
        const char* name;
        QByteArray contents;
        AutostartEntry::Status status;
    };
    // A file that exists is not enough: the keys Hidden and X-GNOME-Autostart-enabled can switch
    // it off, and without the group header it is no entry. The last row is the trap for a plain
    // text search, since its Hidden=true belongs to an action's group and leaves the entry itself
    // enabled.
    const std::array cases{
        Case{"hidden", "[Desktop Entry]\nType=Application\nName=Orvane\nExec=orvane\nHidden=true\n",
             AutostartEntry::Status::notRegistered},
        Case{"switched off", "[Desktop Entry]\nType=Application\nName=Orvane\nExec=orvane\nX-GNOME-Autostart-enabled=false\n",
             AutostartEntry::Status::notRegistered},
        Case{"not a desktop entry", "Exec=orvane\n", AutostartEntry::Status::notRegistered},
        Case{"hidden in another group", "[Desktop Entry]\nExec=orvane\n[Desktop Action x]\nHidden=true\n",
             AutostartEntry::Status::enabled},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Made before the file is written, so the status must be read when asked for. In the last
        // round the file still holds the previous case at this point, which reads as not
        // registered, yet enabled is expected below.
        const AutostartEntry entry(folder.filePath(u"cases"_s), u"orvane"_s);
        QDir().mkpath(folder.filePath(u"cases"_s));
        QFile file(entry.filePath());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(c.contents);
        // Closing flushes what was written; until then the status could read an incomplete file.
        file.close();
        EXPECT_EQ(entry.status(), c.status);
    }
}

TEST_F(SettingsRulesTest, TheExecKeyQuotesWhatTheDesktopWouldSplitOrExpand)
{
    struct Case {
        QString program;
        QString exec;
    };
    // A space calls for quotes. A dollar sign calls for quotes and a backslash, and that backslash
    // is doubled once more because the value is itself an escaped string: the file gets two of
    // them before $HOME. A percent sign starts a field code, so it is doubled, and needs no
    // quotes.
    const std::array cases{
        Case{u"/usr/bin/orvane"_s, u"/usr/bin/orvane"_s},
        Case{u"/home/a b/orvane"_s, u"\"/home/a b/orvane\""_s},
        Case{u"/opt/$HOME/orvane"_s, u"\"/opt/\\\\$HOME/orvane\""_s},
        Case{u"/opt/100%/orvane"_s, u"/opt/100%%/orvane"_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.program.toStdString());
        EXPECT_EQ(AutostartEntry::execValue(c.program), c.exec);
    }
}

TEST_F(SettingsRulesTest, TheRuleFoldersListEveryFolderAndEveryStaleRuleByName)
{
    struct Case {
        const char* name;
        QList<Folder> folders;
        QMap<QString, QString> rules;
        QList<RuleFolder> rows;
    };
    const auto folder = [](const char* id, const char* name) {
        Folder f;
        f.id = QString::fromUtf8(id);
        f.name = QString::fromUtf8(name);
        return f;
    };
    const std::array cases{
        Case{"nothing loaded, no rules", {}, {}, {}},
        Case{"a rule whose folder is gone",
             {folder("f1", "Kunder")},
             {{u"gone"_s, u"/notes/old"_s}},
             {{u"f1"_s, u"Kunder"_s, {}}, {u"gone"_s, u"Slettet mappe"_s, u"/notes/old"_s}}},
        Case{"digits by value, case ignored",
             {folder("a", "Prosjekt 10"), folder("b", "prosjekt 2"), folder("c", "Arkiv")},
             {{u"b"_s, u"/notes/p2"_s}},
             {{u"c"_s, u"Arkiv"_s, {}}, {u"b"_s, u"prosjekt 2"_s, u"/notes/p2"_s}, {u"a"_s, u"Prosjekt 10"_s, {}}}},
        Case{"one row for a repeated id", {folder("x", "Første"), folder("x", "Andre")}, {}, {{u"x"_s, u"Første"_s, {}}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(StorageSettingsModel::ruleFolders(c.folders, c.rules), c.rows);
    }
}

TEST_F(SettingsRulesTest, TheLogListShowsTheLast500LinesAndKeepsTheRowsOfLinesStillThere)
{
    QStringList log;
    for (int n = 1; n <= 750; ++n)
        log.append(u"line %1"_s.arg(n));
    qint64 next = 0;
    QList<LogLine> shown = DiagnosticsSettingsModel::follow({}, log, next);
    ASSERT_EQ(shown.size(), 500);
    EXPECT_EQ(shown.first().text, u"line 251"_s);
    EXPECT_EQ(shown.last().text, u"line 750"_s);

    // One more line: the oldest goes, the others keep their rows.
    log.removeFirst();
    log.append(u"line 751"_s);
    const QList<LogLine> after = DiagnosticsSettingsModel::follow(shown, log, next);
    ASSERT_EQ(after.size(), 500);
    EXPECT_EQ(after.first(), shown.at(1));
    EXPECT_EQ(after.last().text, u"line 751"_s);

    // Lines that read alike stay apart; emptying the log empties the list.
    const QList<LogLine> twice = DiagnosticsSettingsModel::follow({}, {u"same"_s, u"same"_s}, next);
    ASSERT_EQ(twice.size(), 2);
    // The number is what tells two lines of the same text apart.
    EXPECT_NE(twice.first().number, twice.last().number);
    EXPECT_TRUE(DiagnosticsSettingsModel::follow(twice, {}, next).isEmpty());
}

TEST_F(SettingsRulesTest, TheChannelChecksOnceWhenItChangesAndNeverForTheSameChannel)
{
    UpdaterStandIn updater;
    GeneralSettingsModel general(GeneralSettingsModel::Shared{&defaults, nullptr, nullptr, nullptr, &updater});
    SignalCount notified(&general, &GeneralSettingsModel::updaterStateChanged);

    // Index 0 is the channel already in use, so no check is made.
    general.setChannelIndex(0);
    EXPECT_EQ(updater.checks, 0);
    general.setChannelIndex(1);
    EXPECT_EQ(updater.channel, u"beta"_s);
    EXPECT_EQ(updater.checks, 1);
    EXPECT_EQ(general.channelIndex(), 1);
    // At least one, since how many notices a change gives is left open.
    EXPECT_GE(notified.count(), 1);

    // While no manual check is offered the button is off, but a new channel
    // still asks the controller.
    updater.canCheck = false;
    // Setting the field above tells nobody, so the signal is sent by hand to make the model look
    // again.
    Q_EMIT updater.channelChanged();
    EXPECT_FALSE(general.canCheckForUpdates());
    general.checkForUpdates();
    EXPECT_EQ(updater.checks, 1);
    // The refused manual check left the count at 1; the change of channel alone brings it to 2.
    general.setChannelIndex(0);
    EXPECT_EQ(updater.channel, u"stable"_s);
    EXPECT_EQ(updater.checks, 2);
}

TEST_F(SettingsRulesTest, WithoutAnUpdateControllerNoCheckIsOffered)
{
    GeneralSettingsModel general(GeneralSettingsModel::Shared{&defaults, nullptr, nullptr, nullptr, nullptr});
    EXPECT_FALSE(general.canCheckForUpdates());
    EXPECT_EQ(general.channelIndex(), 0);
    // Without a controller there is nowhere to put the choice, so the index stays at 0.
    general.setChannelIndex(1);
    EXPECT_EQ(general.channelIndex(), 0);
}

TEST_F(SettingsRulesTest, TheNotificationSwitchWritesOnlyWhenMovedAndTheIntroductionStartsOver)
{
    defaults.setValue(GeneralSettingsModel::onboardingCompletedKey, true);
    defaults.setValue(GeneralSettingsModel::onboardingStepKey, 5);
    // Counted from here, after the two values above are stored, so that those writes stay out of
    // the count.
    SignalCount written(&defaults, &UserDefaults::changed);
    GeneralSettingsModel general(GeneralSettingsModel::Shared{&defaults, nullptr, nullptr, nullptr, nullptr});
    EXPECT_TRUE(general.notifyOnNoteReady());
    EXPECT_EQ(written.count(), 0);

    general.setNotifyOnNoteReady(false);
    general.setNotifyOnNoteReady(false);
    EXPECT_EQ(written.count(), 1);
    // A named object, since AutoSaveSettings is given its address; the temporary that reread
    // returns would not do.
    UserDefaults again(defaults.filePath());
    EXPECT_FALSE(AutoSaveSettings{&again}.notifyOnNoteReady());

    SignalCount requested(&general, &GeneralSettingsModel::introductionRequested);
    general.showIntroductionAgain();
    EXPECT_EQ(requested.count(), 1);
    // Both keys go back, the flag from true to false and the step from 5 to 0; with the step left
    // at 5 the introduction would not begin at its start.
    EXPECT_EQ(reread().boolValue(GeneralSettingsModel::onboardingCompletedKey), false);
    EXPECT_EQ(reread().integerValue(GeneralSettingsModel::onboardingStepKey), 0);
}

TEST_F(SettingsRulesTest, TheLaunchSwitchAndItsHelpNameTheApplication)
{
    EXPECT_EQ(GeneralSettingsModel::launchAtLoginTitle(), u"Start Orvane ved innlogging"_s);
    EXPECT_TRUE(GeneralSettingsModel::launchAtLoginHelp().startsWith(u"Orvane starter automatisk"_s));
}
