// The settings window in a real window over a signed-in application model:
// each tab driven with the mouse and the keyboard, its settings read back
// from the preferences file as the next launch reads them, the login item
// checked with the desktop's validator, the sign-out held for unsent audio,
// the log copied to the clipboard, and a screenshot of every tab.
#include "Settings/AccountSettingsModel.h"
#include "Settings/DiagnosticsSettingsModel.h"
#include "Settings/GeneralSettingsModel.h"
#include "Settings/LaunchAtLoginSettings.h"
#include "Settings/MeetingDetectionSettings.h"
#include "Settings/RecordingSettingsModel.h"
#include "Settings/SettingsWindowModel.h"
#include "Settings/StorageSettingsModel.h"
#include "Shell/SidebarCountSettings.h"
#include "Tray/PillPlacementSettings.h"
#include "Tray/RecordingPillSettings.h"

#include "OrvaneAppCore/Application/AppViewModel.h"
#include "OrvaneAppCore/Logging/AppLogger.h"
#include "OrvaneClient/Config/AppearanceSettings.h"
#include "OrvaneClient/Config/DebugSettings.h"
#include "OrvaneClient/Delivery/AutoSaveSettings.h"
#include "OrvaneClient/Delivery/DeliveryRuleStore.h"
#include "OrvaneClient/Storage/ChunkQueueDatabase.h"
#include "OrvaneClient/Storage/ChunkQueueManager.h"
#include "OrvaneClient/Storage/OrgCacheManager.h"
#include "OrvaneClient/Storage/QueuedChunk.h"
#include "OrvaneDesktopAppCore/SettingsTab.h"
#include "OrvaneRecordingCore/Coordinator/ChunkQueueStoreHandle.h"

#include "OrvaneApplication.h"

#include "Orvane/NotesList/PaneWindow.h"
#include "OrvaneDesign/Tokens/OrvaneColor.h"
#include "OrvaneDesktopAppCore/FileManagerReveal.h"
#include "Orvane/NotesList/SignedInApp.h"
#include "Orvane/Settings/DesktopFileValidation.h"
#include "Orvane/Settings/UpdaterStandIn.h"
#include "support/AccessibilityBus.h"
#include "support/ViewShots.h"

#include <QClipboard>
#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QWheelEvent>
#include <QtQml/qqmlextensionplugin.h>

#include <gtest/gtest.h>

#include <algorithm>

// These plugins are linked in statically, and a static QML plugin has to be imported by name in
// the program that uses it. Without the import the linker may drop it, and the views that load its
// module fail.
Q_IMPORT_QML_PLUGIN(OrvaneDesignPlugin)
Q_IMPORT_QML_PLUGIN(Orvane_SettingsPlugin)
Q_IMPORT_QML_PLUGIN(Orvane_SignInPlugin)
Q_IMPORT_QML_PLUGIN(Orvane_TrayPlugin)

using namespace orvane;
using namespace orvane::test;
using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {

// The settings sections a tab shows, in order, also those inside a form
// that scrolls.
QList<QQuickItem*> sectionsOf(QQuickItem* tab)
{
    // A depth-first walk in the order of the child items. A section that is found is not searched
    // further, so one nested in another would not be listed; any other item is only passed
    // through.
    QList<QQuickItem*> sections;
    for (QQuickItem* child : tab->childItems()) {
        if (!child->isVisible())
            continue;
        // A type written in QML gets a generated class name, its own name followed by a suffix, so
        // the start of the name is compared and not the whole.
        if (QString::fromLatin1(child->metaObject()->className()).startsWith(u"SettingsSection"_s))
            sections << child;
        else
            sections << sectionsOf(child);
    }
    return sections;
}

// The shown item of that name under the item, delegates included.
QQuickItem* itemNamed(QQuickItem* item, const QString& name)
{
    // A hidden item ends the search below it, since nothing under it is shown either.
    if (!item->isVisible())
        return nullptr;
    if (item->objectName() == name)
        return item;
    // The visual children are walked, not the QObject ones, because delegates need not be among
    // the latter. The first match in depth wins.
    for (QQuickItem* child : item->childItems()) {
        if (QQuickItem* found = itemNamed(child, name))
            return found;
    }
    return nullptr;
}

// A signed-in application with its test server, and the settings objects laid over that
// application's preferences. A test asks makeSettings for the window's model and open for a window
// showing it. Asking again stands for a later launch, as the preferences and the autostart folder
// stay the same. The models get pointers to the members here, so they must not outlive the
// fixture; as locals of a test they do not.
struct SettingsViewTest : ::testing::Test {
    // The folders are given out of order on purpose, 10 before 2 and Arkiv last, so a list that
    // shows them sorted must have done the sorting itself.
    SettingsViewTest()
        : app(QJsonArray{SignedInApp::folderJson(u"f-10"_s, u"Prosjekt 10"_s), SignedInApp::folderJson(u"f-2"_s, u"Prosjekt 2"_s),
                         SignedInApp::folderJson(u"f-a"_s, u"Arkiv"_s)}),
          appearance(app.rig->defaults),
          sidebarCounts(app.rig->defaults),
          launchAtLogin(AutostartEntry(autostart.path(), u"/usr/bin/orvane"_s))
    {
    }

    UserDefaults& defaults() const { return app.rig->defaults; }

    // Three chunks of an input the back-end knows, waiting in the queue.
    void queueThreeChunks()
    {
        // An assertion that fails in a helper leaves the helper alone, not the test. That is why
        // the callers wrap this in ASSERT_NO_FATAL_FAILURE.
        const std::shared_ptr<ChunkQueueDatabase> queue = app.model().chunkQueueHandle()->activeQueue();
        ASSERT_TRUE(queue);
        // The server makes the input and answers with its id, which all three chunks then carry,
        // so they count as one recording.
        const QString recordingID =
            app.server.controlPost(u"/__inputs"_s, QJsonDocument(QJsonObject{})).object().value(u"id"_s).toString();
        // Three chunks of 1000 give the 3 seconds that the sign-out question names. Each is filled
        // with a letter of its own, a, b and c, so no two have the same contents.
        for (int n = 0; n < 3; ++n)
            queue->insertChunk(QueuedChunk{recordingID, 0, n, 1000, u"audio/mp4"_s, QByteArray(4096, char('a' + n))},
                               QDateTime::currentDateTimeUtc());
    }

    std::unique_ptr<SettingsWindowModel> makeSettings()
    {
        // The same shared objects go into each model, so two models made in one test agree on the
        // login item, the appearance and the counts.
        return std::make_unique<SettingsWindowModel>(
            app.model(),
            SettingsWindowModel::Shared{&appearance, &launchAtLogin, &sidebarCounts, &updater, &app.rig->continuous});
    }

    std::unique_ptr<PaneWindow> open(SettingsWindowModel& settings, QSize size = smallWindow.size)
    {
        // The window is given a pointer to the model, so the model must outlive it. The tests
        // declare the model first, and locals are destroyed in reverse.
        auto window = std::make_unique<PaneWindow>(u"Orvane/Settings/SettingsView.qml"_s,
                                                   QVariantMap{{u"settings"_s, QVariant::fromValue(&settings)}}, size);
        // An expectation and not an assertion, which cannot be used in a function that returns a
        // value. The test goes on with a window that failed to load, and this message is the one
        // to read first.
        EXPECT_EQ(window->failure(), QString());
        return window;
    }

    // Returns once the tab's page shows and a frame drawn after the switch
    // has laid it out, so what a test clicks next is where it is drawn.
    void showTab(PaneWindow& window, const QString& id)
    {
        // The button and its page are named the opposite way round: for storage they are
        // tab-storage and storageTab.
        window.click(window.item(u"tab-"_s + id));
        QQuickItem* page = window.item(id + u"Tab"_s);
        ASSERT_TRUE(page);
        ASSERT_TRUE(waitUntil([&] { return page->isVisible(); }));
        // The spy is set up before the frame is asked for, so that the swap cannot slip by unseen.
        // Asking for the update matters too, since a window with nothing to change may draw no
        // further frame to wait for.
        QSignalSpy drawn(&window.window(), &QQuickWindow::frameSwapped);
        window.window().update();
        ASSERT_TRUE(drawn.wait(5000));
    }

    // The switch of a settings row, by the row's object name.
    QQuickItem* switchOf(PaneWindow& window, const QString& row) { return window.item(row + u"Switch"_s); }

    // The order of these members is part of the set-up: the application comes first because the
    // appearance and the counts take its preferences when they are built, and the folder comes
    // before the login item that is given its path.
    SignedInApp app;
    QTemporaryDir autostart;
    AppearanceSettings appearance;
    SidebarCountSettings sidebarCounts;
    LaunchAtLoginSettings launchAtLogin;
    UpdaterStandIn updater;
};

} // namespace

TEST_F(SettingsViewTest, TheWindowOpensOnTheLastTabChosenAndOnGeneralForAnUnknownOne)
{
    // The tabs' names are in lower case, so this capitalised one matches none of them. It is
    // stored before the model is made, as an earlier launch would have left it.
    defaults().setValue(settingsTabPersistenceKey(), u"Diagnostics"_s);
    std::unique_ptr<SettingsWindowModel> settings = makeSettings();
    std::unique_ptr<PaneWindow> window = open(*settings);
    EXPECT_TRUE(window->item(u"generalTab"_s)->isVisible());
    EXPECT_FALSE(window->item(u"storageTab"_s)->isVisible());

    showTab(*window, u"storage"_s);
    EXPECT_TRUE(window->item(u"storageTab"_s)->isVisible());
    // Read through a second object over the same path, which shows that the choice is in the file
    // and not just in memory.
    EXPECT_EQ(UserDefaults(defaults().filePath()).stringValue(settingsTabPersistenceKey()), u"storage"_s);

    // Closed and opened again (a later launch): the storage tab first.
    window.reset();
    // The window is closed first, since it still points to the model that is replaced here.
    settings = makeSettings();
    window = open(*settings);
    EXPECT_TRUE(window->item(u"storageTab"_s)->isVisible());
    EXPECT_FALSE(window->item(u"generalTab"_s)->isVisible());

    // Every tab is reachable with the keyboard alone.
    window->item(u"tab-general"_s)->forceActiveFocus(Qt::TabFocusReason);
    // Space presses the button that has the focus. Tab then moves the focus one button on, to the
    // account tab, without choosing it; that takes a second Space.
    window->key(Qt::Key_Space);
    EXPECT_TRUE(window->item(u"generalTab"_s)->isVisible());
    window->key(Qt::Key_Tab);
    window->key(Qt::Key_Space);
    EXPECT_TRUE(window->item(u"accountTab"_s)->isVisible());

    // And with a screen reader's press, as a click does.
    const std::unique_ptr<test::AccessibilityBus> screenReader = test::AccessibilityBus::ofThisProcess();
    // The button's own label is used to look it up on the accessibility bus, so the test does not
    // depend on the wording.
    const QString storage = window->item(u"tab-storage"_s)->property("text").toString();
    const std::optional<test::AccessibilityBus::Node> tab = screenReader->named(storage);
    ASSERT_TRUE(tab) << storage.toStdString();
    EXPECT_TRUE(screenReader->doAction(*tab));
    // The press comes in over the bus, so the page may change a little after the call has
    // returned.
    EXPECT_TRUE(waitUntil([&] { return window->item(u"storageTab"_s)->isVisible(); }));
    EXPECT_FALSE(window->item(u"accountTab"_s)->isVisible());
}

TEST_F(SettingsViewTest, TheGeneralTabChangesEverySettingAndTheNextLaunchReadsThem)
{
    std::unique_ptr<SettingsWindowModel> settings = makeSettings();
    std::unique_ptr<PaneWindow> window = open(*settings);
    const QString entry = launchAtLogin.entry().filePath();
    // Asserted before the click, so that the file found afterwards must be the click's work.
    ASSERT_FALSE(QFileInfo::exists(entry));
    EXPECT_TRUE(window->shows(u"Start Orvane ved innlogging"_s));

    window->click(switchOf(*window, u"launchAtLogin"_s));
    EXPECT_TRUE(launchAtLogin.isEnabled());
    ASSERT_TRUE(QFileInfo::exists(entry));
    EXPECT_EQ(desktopFileProblems(entry), QString());
    // The switch is read as well as the settings object, since the two could disagree after a
    // click.
    EXPECT_TRUE(switchOf(*window, u"launchAtLogin"_s)->property("checked").toBool());

    window->click(switchOf(*window, u"notifyOnNoteReady"_s));
    window->click(switchOf(*window, u"sidebarCounts"_s));
    // The shots show both schemes, so the appearance shown is the one that
    // follows the desktop, true in both; the channel in Norwegian.
    EXPECT_EQ(window->item(u"appearancePicker"_s)->property("displayText").toString(), u"System"_s);
    EXPECT_EQ(window->item(u"channelPicker"_s)->property("displayText").toString(), u"Stable"_s);
    writeViewShots(window->window(), u"settings-general"_s, {smallWindow, largeWindow}, TextLayoutCheck::on);
    // The pickers by keyboard: one step down each.
    window->item(u"appearancePicker"_s)->forceActiveFocus(Qt::TabFocusReason);
    // Down moves the picker from the first choice, which follows the desktop, to the next, the
    // light appearance. It is read back below both by name and as index 1.
    window->key(Qt::Key_Down);
    window->item(u"channelPicker"_s)->forceActiveFocus(Qt::TabFocusReason);
    window->key(Qt::Key_Down);
    EXPECT_EQ(updater.channel, u"beta"_s);
    // Choosing another channel checks at once, which makes 1; the button's own check makes 2.
    EXPECT_EQ(updater.checks, 1);
    window->click(window->item(u"checkForUpdates"_s));
    EXPECT_EQ(updater.checks, 2);

    // A help line longer than the tab is wide wraps instead of being cut.
    QQuickItem* help = window->text(GeneralSettingsModel::launchAtLoginHelp());
    ASSERT_TRUE(help);
    // This sentence cannot fit on one line at the tab's width, so a count of 1 would mean that it
    // does not wrap.
    EXPECT_GE(
        window
            ->text(
                u"Du får beskjed når et notat er ferdig generert. Er auto-lagring på, sier varselet også at det er lagret — og et klikk åpner fila."_s)
            ->property("lineCount")
            .toInt(),
        2);
    EXPECT_EQ(help->property("truncated").toBool(), false);

    // What the next launch reads from the same file.
    UserDefaults next(defaults().filePath());
    // These lines go through new settings objects over a new reading of the file. The reopened
    // model further down shares the fixture's objects, so it tests the model and not the file.
    EXPECT_EQ(AppearanceSettings(next).appearance(), AppearanceSettings::Appearance::light);
    EXPECT_FALSE(AutoSaveSettings{&next}.notifyOnNoteReady());
    EXPECT_FALSE(SidebarCountSettings(next).showCounts());
    EXPECT_TRUE(LaunchAtLoginSettings(AutostartEntry(autostart.path(), u"orvane"_s)).isEnabled());
    std::unique_ptr<SettingsWindowModel> reopened = makeSettings();
    EXPECT_FALSE(reopened->general()->notifyOnNoteReady());
    EXPECT_EQ(reopened->general()->appearanceIndex(), 1);

    // Off again: the entry goes.
    window->click(switchOf(*window, u"launchAtLogin"_s));
    // The click has to remove the file before it returns; nothing is waited for here.
    EXPECT_FALSE(QFileInfo::exists(entry));
    EXPECT_FALSE(switchOf(*window, u"launchAtLogin"_s)->property("checked").toBool());

    // The introduction starts over from its first step.
    defaults().setValue(GeneralSettingsModel::onboardingCompletedKey, true);
    int requested = 0;
    QObject::connect(settings->general(), &GeneralSettingsModel::introductionRequested, [&requested] { ++requested; });
    window->click(window->item(u"showIntroductionAgain"_s));
    EXPECT_EQ(requested, 1);
    // The key was set to true just above, so false in the file is the button's doing.
    EXPECT_EQ(UserDefaults(defaults().filePath()).boolValue(GeneralSettingsModel::onboardingCompletedKey), false);
}

TEST_F(SettingsViewTest, ARefusedLoginItemPutsTheSwitchBack)
{
    // A file where the autostart folder should be.
    QFile blocker(autostart.filePath(u"blocked"_s));
    // Opening the file for writing creates it, and a folder cannot be made at the path of a file.
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    LaunchAtLoginSettings refused(AutostartEntry(blocker.fileName(), u"/usr/bin/orvane"_s));
    // Built by hand and not with makeSettings, which would pass the fixture's working login item
    // in place of the refused one.
    auto settings = std::make_unique<SettingsWindowModel>(
        app.model(), SettingsWindowModel::Shared{&appearance, &refused, &sidebarCounts, &updater, &app.rig->continuous});
    std::unique_ptr<PaneWindow> window = open(*settings);
    window->click(switchOf(*window, u"launchAtLogin"_s));
    EXPECT_FALSE(refused.isEnabled());
    // A click flips a switch by itself, whatever the model then says. Both are checked because the
    // refusal has to reach the model and the switch has to be set back to it.
    EXPECT_FALSE(switchOf(*window, u"launchAtLogin"_s)->property("checked").toBool());
}

TEST_F(SettingsViewTest, TheRecordingTabWritesItsFourSettings)
{
    std::unique_ptr<SettingsWindowModel> settings = makeSettings();
    std::unique_ptr<PaneWindow> window = open(*settings);
    showTab(*window, u"recording"_s);
    // A fresh installation: detection off, the pill on at the top, echo
    // cancellation on.
    EXPECT_FALSE(switchOf(*window, u"meetingDetection"_s)->property("checked").toBool());
    EXPECT_TRUE(switchOf(*window, u"recordingPill"_s)->property("checked").toBool());
    EXPECT_TRUE(switchOf(*window, u"echoCancellation"_s)->property("checked").toBool());
    EXPECT_EQ(settings->recording()->placement()->placementName(), u"top"_s);

    window->click(switchOf(*window, u"meetingDetection"_s));
    // The model follows the switch at once.
    EXPECT_TRUE(waitUntil([&] {
        // Whether the detector can start depends on the machine, so either line will do: both show
        // that the switch made the application try.
        return app.rig->logged(u"meeting-detector started"_s) ||
               !app.rig->logLines().filter(u"meeting-detector failed to start"_s).isEmpty();
    }));

    // With the pill off its placement cannot be chosen.
    window->click(switchOf(*window, u"recordingPill"_s));
    EXPECT_FALSE(window->item(u"placementRow"_s)->isEnabled());
    window->click(window->item(u"placement-bottom"_s));
    // The click lands on a disabled row and must change nothing. The same click further down, with
    // the pill on again, does move it to the bottom.
    EXPECT_EQ(settings->recording()->placement()->placementName(), u"top"_s);
    window->click(switchOf(*window, u"recordingPill"_s));
    EXPECT_TRUE(window->item(u"placementRow"_s)->isEnabled());
    window->click(window->item(u"placement-bottom"_s));
    // One help line under the echo switch, whichever way it stands.
    const QString echoHelp = u"På som standard. Fjerner ekko når du er på høyttaler (ekkokansellering på mikrofonen); på "
                             u"headset gjør den lite, men skader ikke. Trer i kraft ved neste opptak."_s;
    EXPECT_EQ(window->item(u"echoCancellationHelp"_s)->property("text").toString(), echoHelp);
    window->click(switchOf(*window, u"echoCancellation"_s));
    // The same text as before the click, so the sentence does not change with the switch.
    EXPECT_EQ(window->item(u"echoCancellationHelp"_s)->property("text").toString(), echoHelp);
    const QString pillHelp = u"Liten boble med timer + stopp som ligger over alle vinduer. Skru av hvis du screen-sharer "
                             u"eller presenterer — ikonet i systemkurven blir rødt uansett."_s;
    EXPECT_TRUE(window->find([&](QQuickItem* item) { return item->property("text").toString() == pillHelp; }));

    writeViewShots(window->window(), u"settings-recording"_s, {smallWindow, largeWindow}, TextLayoutCheck::on);

    UserDefaults next(defaults().filePath());
    // The outcome of the clicks above: detection clicked once from off is on, the pill clicked
    // twice from on is on again, and echo cancellation clicked once from on is off.
    EXPECT_TRUE(MeetingDetectionSettings(next).enabled());
    EXPECT_TRUE(RecordingPillSettings(next).enabled());
    EXPECT_EQ(PillPlacementSettings(next).placementName(), u"bottom"_s);
    EXPECT_EQ(next.boolValue(QLatin1String(DebugSettings::echoCancellationEnabledKey)), false);
}

TEST_F(SettingsViewTest, TheStorageTabShowsTheDefaultFolderAndTheFolderRules)
{
    // The folders are fetched before the window is made, since the rows are put together from the
    // loaded folders and the stored rules.
    runTask(app.model().loadFolders());
    DeliveryRuleStore rules(&defaults(), app.model().environment());
    // No folder has the id gone, so this rule is a stale one and has to turn up under the name for
    // a deleted folder.
    rules.setDestination(u"/notes/old"_s, u"gone"_s);
    std::unique_ptr<SettingsWindowModel> settings = makeSettings();
    std::unique_ptr<PaneWindow> window = open(*settings, largeWindow.size);
    showTab(*window, u"storage"_s);

    // The two sections and nothing else: the switch with the default
    // folder, and the organisation's folders.
    QStringList headers;
    for (QQuickItem* section : sectionsOf(window->item(u"storageTab"_s)))
        headers << section->property("header").toString();
    // The first section has no heading, hence the empty string; a section added later would make
    // this list longer.
    EXPECT_EQ(headers, (QStringList{QString(), u"Egne mapper"_s}));

    // Auto-save on without a folder asks for one, in the warning colour
    // (a prompt to choose, not a failure).
    EXPECT_TRUE(window->shows(u"Ingen valgt"_s));
    EXPECT_TRUE(window->item(u"defaultFolderHint"_s)->isVisible());
    for (const QString& name : {u"defaultFolderText"_s, u"defaultFolderHint"_s})
        EXPECT_EQ(window->item(name)->property("color").value<QColor>(), OrvaneColor::shared().warning()) << name.toStdString();
    QTemporaryDir notes;
    // The folder goes straight to the model, in place of a choice made in a dialog.
    settings->storage()->chooseDefaultFolder(QUrl::fromLocalFile(notes.path()));
    EXPECT_TRUE(window->shows(notes.path()));
    EXPECT_FALSE(window->item(u"defaultFolderHint"_s)->isVisible());

    // The folders by name, digits by value, and the stale rule.
    QStringList names;
    for (const RuleFolder& folder : settings->storage()->ruleFolderList().items())
        names.append(folder.name);
    // The server gave them as 10, 2, Arkiv. By name and with digits read as numbers, Arkiv is
    // first and 2 comes before 10; the stale rule closes the list.
    EXPECT_EQ(names, (QStringList{u"Arkiv"_s, u"Prosjekt 2"_s, u"Prosjekt 10"_s, u"Slettet mappe"_s}));
    EXPECT_TRUE(window->shows(u"/notes/old"_s));

    writeViewShots(window->window(), u"settings-storage"_s, {smallWindow, largeWindow}, TextLayoutCheck::on);

    // On a desktop where nothing opens folders, "Vis i filbehandler" says so
    // and names the folder.
    settings->storage()->setReveal([](const QString& path, std::function<void(bool)> done) {
        // The last argument is the command that opens the folder. The standard command false does
        // nothing and exits with an error, which stands for a desktop without a file manager;
        // true, used further down, exits with success.
        FileManagerReveal::openFolder(path, std::move(done), u"false"_s);
    });
    EXPECT_FALSE(window->item(u"revealFailure"_s)->isVisible());
    window->click(window->item(u"revealDefaultFolder"_s));
    // The outcome is known once the command has ended, so the sentence comes some time after the
    // click.
    ASSERT_TRUE(waitUntil([&] { return window->item(u"revealFailure"_s)->isVisible(); }));
    EXPECT_EQ(window->item(u"revealFailure"_s)->property("text").toString(),
              u"Fant ingen filbehandler som kunne vise mappa. Den ligger her: "_s + notes.path());
    writeViewShots(window->window(), u"settings-storage-no-file-manager"_s, {smallWindow}, TextLayoutCheck::on);
    // One that opens it takes the sentence away.
    settings->storage()->setReveal([](const QString& path, std::function<void(bool)> done) {
        FileManagerReveal::openFolder(path, std::move(done), u"true"_s);
    });
    window->click(window->item(u"revealDefaultFolder"_s));
    // Not waited for: the sentence has to be gone when the click returns, or an old failure would
    // stand there while the new attempt runs.
    EXPECT_FALSE(window->item(u"revealFailure"_s)->isVisible());

    window->click(window->item(u"removeRule-gone"_s));
    // This store was made by the test, not by the model, and it sees the removal because both work
    // on the same preferences.
    EXPECT_TRUE(rules.allDestinations().isEmpty());
    EXPECT_FALSE(window->shows(u"Slettet mappe"_s));

    // Off: the default folder row is disabled and the switch is stored.
    window->click(switchOf(*window, u"autoSave"_s));
    // Auto-save was on to begin with, so one click turns it off.
    EXPECT_FALSE(window->item(u"defaultFolderRow"_s)->isEnabled());
    UserDefaults next(defaults().filePath());
    EXPECT_FALSE(AutoSaveSettings{&next}.autoSaveEnabled());
}

TEST_F(SettingsViewTest, TheStorageFormIsAtMost460HighAndScrollsInsideThat)
{
    // One case on each side of the limit: 3 folders fit, 30 do not.
    const struct {
        int folders;
        bool scrolls;
    } cases[] = {{3, false}, {30, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.folders);
        QJsonArray folders;
        for (int n = 1; n <= c.folders; ++n)
            folders.append(SignedInApp::folderJson(u"f-%1"_s.arg(n), u"Prosjekt %1"_s.arg(n)));
        const QJsonObject organisation{{u"id"_s, SignedInApp::org}, {u"name"_s, u"Fjordkontoret"_s}};
        // This replaces the account on the server, with the folders listed under their
        // organisation's id. The application knows nothing of it until the folders are loaded
        // again below.
        app.server.controlPost(u"/__account"_s, QJsonDocument(QJsonObject{{u"organisations"_s, QJsonArray{organisation}},
                                                                          {u"folders"_s, QJsonObject{{SignedInApp::org, folders}}}}));
        runTask(app.model().loadFolders());
        // Without this check a failed load would leave the earlier folders in place, and the
        // heights below would be measured on the wrong list.
        ASSERT_EQ(app.model().folders().size(), c.folders);
        std::unique_ptr<SettingsWindowModel> settings = makeSettings();
        std::unique_ptr<PaneWindow> window = open(*settings, largeWindow.size);
        showTab(*window, u"storage"_s);

        QQuickItem* tab = window->item(u"storageTab"_s);
        QQuickItem* form = window->item(u"storageForm"_s);
        ASSERT_TRUE(tab && form);
        const qreal content = form->property("contentHeight").toReal();
        // Checks the case itself: should the rows become so low that 30 of them fit, the test
        // fails here instead of passing without any scrolling.
        EXPECT_EQ(content > 460, c.scrolls) << content;
        // The height is the smaller of the content's height and 460, so a short list leaves no
        // empty space under it.
        EXPECT_EQ(form->height(), c.scrolls ? 460 : content);
        EXPECT_EQ(tab->height(), form->height());
        // The view, and so the window fixed to it, ends below the bounded
        // tab, however many folders there are.
        QQuickItem* view = window->root();
        // The tab's lower edge is mapped into the view's coordinates, and the margin of 16 is
        // added.
        EXPECT_EQ(view->implicitHeight(), tab->mapToItem(view, QPointF(0, tab->height())).y() + 16);

        // The wheel over the form moves what it shows when there is more.
        const QPoint over = form->mapToScene(QPointF(form->width() / 2, form->height() / 2)).toPoint();
        // An angle of -120 is one notch of an ordinary mouse wheel, turned downwards. The pixel
        // distance is left empty, as it is for a wheel that reports angles alone.
        QWheelEvent wheel(over, window->window().mapToGlobal(over), QPoint(), QPoint(0, -120), Qt::NoButton,
                          Qt::NoModifier, Qt::NoScrollPhase, false);
        QGuiApplication::sendEvent(&window->window(), &wheel);
        if (!c.scrolls) {
            // With all of the content in view the same notch must not move it, and there is
            // nothing to flick back either.
            EXPECT_EQ(form->property("contentY").toReal(), 0);
            continue;
        }
        // Waits for the movement to begin and also to end, so that the pictures are not taken
        // halfway through it.
        ASSERT_TRUE(waitUntil([&] { return form->property("contentY").toReal() > 0 && !form->property("moving").toBool(); }));
        writeViewShots(window->window(), u"settings-storage-many-folders"_s, {smallWindow, largeWindow}, TextLayoutCheck::on);

        // A flick downwards brings the top back.
        QPoint at = over;
        QTest::mousePress(&window->window(), Qt::LeftButton, Qt::NoModifier, at);
        // The pointer goes down 15 times 30, so 450 in all, in small steps as a hand would move
        // it. One single jump might not be taken for a drag.
        for (int step = 0; step < 15; ++step) {
            at += QPoint(0, 30);
            QTest::mouseMove(&window->window(), at);
        }
        QTest::mouseRelease(&window->window(), Qt::LeftButton, Qt::NoModifier, at);
        // Pulled past its top, a form can swing back, so a position of 0 counts only once it has
        // come to rest.
        EXPECT_TRUE(waitUntil([&] { return form->property("contentY").toReal() == 0 && !form->property("moving").toBool(); }));
    }
}

TEST_F(SettingsViewTest, TheDiagnosticsTabCopiesTheWholeLogAndEmptiesItsList)
{
    std::unique_ptr<SettingsWindowModel> settings = makeSettings();
    std::unique_ptr<PaneWindow> window = open(*settings);
    showTab(*window, u"diagnostics"_s);
    // Logged after the tab is open, so the line has to reach a list that is already on show.
    app.model().logger().log(u"settings test line"_s);
    ASSERT_TRUE(settings->diagnostics()->hasLines());
    EXPECT_EQ(settings->diagnostics()->lineList().items().last().text, app.model().logger().lines().last());

    writeViewShots(window->window(), u"settings-diagnostics"_s, {smallWindow, largeWindow}, TextLayoutCheck::on);

    // Emptied first, or text left there earlier would end the wait below before the copy is made.
    QGuiApplication::clipboard()->clear();
    window->click(window->item(u"copyLog"_s));
    EXPECT_TRUE(waitUntil([] { return !QGuiApplication::clipboard()->text().isEmpty(); }));
    // The clipboard must hold the logger's full export, not the rows on show, which are limited in
    // number.
    EXPECT_EQ(QGuiApplication::clipboard()->text(), app.model().logger().exportText());
    EXPECT_TRUE(QGuiApplication::clipboard()->text().contains(u"settings test line"_s));
    EXPECT_EQ(window->item(u"copyLog"_s)->property("text").toString(), u"Kopiert"_s);
    // The button says that it has copied for a while and then goes back. The test moves the
    // application's clock 2 seconds ahead and does not sleep.
    app.rig->continuous.advance(2s);
    EXPECT_EQ(window->item(u"copyLog"_s)->property("text").toString(), u"Kopier"_s);

    // Emptied: the list only; the file still holds the lines.
    window->click(window->item(u"clearLog"_s));
    EXPECT_TRUE(window->shows(u"Ingen loggmeldinger ennå."_s));
    // With an empty list there is nothing to copy or to empty, so both buttons are off. The button
    // that shows the log files stays on, because the files still have their lines.
    EXPECT_FALSE(window->item(u"copyLog"_s)->isEnabled());
    EXPECT_FALSE(window->item(u"clearLog"_s)->isEnabled());
    EXPECT_TRUE(window->item(u"revealLogs"_s)->isEnabled());
    EXPECT_TRUE(app.model().logger().exportText().contains(u"settings test line"_s));
}

TEST_F(SettingsViewTest, SigningOutWithUnsentAudioNamesItAndWaitsForTheConfirmation)
{
    // Queued before the connection is cut, as the input has to be made on the server first.
    ASSERT_NO_FATAL_FAILURE(queueThreeChunks());
    // Offline, nothing can be delivered before the sign-out.
    app.rig->offline.setOffline(true);

    std::unique_ptr<SettingsWindowModel> settings = makeSettings();
    std::unique_ptr<PaneWindow> window = open(*settings);
    showTab(*window, u"account"_s);
    EXPECT_EQ(window->item(u"accountEmail"_s)->property("text").toString().isEmpty(), false);
    EXPECT_EQ(window->item(u"accountOrganisation"_s)->property("text").toString(), u"Fjordkontoret"_s);
    EXPECT_TRUE(window->shows(settings->account()->signOutHelp()));

    window->click(window->item(u"accountSignOut"_s));
    // The question does not come at once: the sign-out first tries to deliver the audio, and asks
    // when that has not emptied the queue. The log is printed if it never comes.
    ASSERT_TRUE(waitUntil([&] { return !settings->account()->confirmation().isEmpty(); }, 30s))
        << app.rig->logLines().join(u"\n"_s).toStdString();
    // One recording, because the three chunks share an id, and 3 seconds, because each holds 1000
    // milliseconds.
    EXPECT_TRUE(window->item(u"accountConfirmationText"_s)
                    ->property("text")
                    .toString()
                    .startsWith(u"1 opptak med til sammen 3 sekunder"_s));
    // Asking must not sign anyone out: until the answer is given, the session is as it was.
    EXPECT_EQ(app.model().phaseKind(), SessionPhase::Kind::ready);

    writeViewShots(window->window(), u"settings-account"_s, {smallWindow, largeWindow}, TextLayoutCheck::on);

    window->click(window->item(u"accountConfirmSignOut"_s));
    ASSERT_TRUE(waitUntil([&] { return app.model().phaseKind() == SessionPhase::Kind::signedOut; }, 30s))
        << app.rig->logLines().join(u"\n"_s).toStdString();
    EXPECT_TRUE(app.rig->logged(u"sign out confirmed — unsent audio is deleted"_s));
    // The confirmation deletes the audio along with the session, so the organisation's queue file
    // is gone from the disk.
    EXPECT_FALSE(QFileInfo::exists(app.model().chunkQueueManager().queueFileURL(u"local"_s, SignedInApp::org)));
    // Signed out, the tab shows the way back in.
    EXPECT_TRUE(
        waitUntil([&] { return window->item(u"signInGateSignedOut"_s) && window->item(u"signInGateSignedOut"_s)->isVisible(); }));
    // The way back in needs more room than the account's few rows, so the tab must not shrink
    // below this height.
    EXPECT_GE(window->item(u"accountTab"_s)->height(), 260);
    writeViewShots(window->window(), u"settings-account-signed-out"_s, {smallWindow}, TextLayoutCheck::on);
}

TEST_F(SettingsViewTest, ASignOutShowsNoTextWhileItRunsAndTakesNoSecondClick)
{
    ASSERT_NO_FATAL_FAILURE(queueThreeChunks());

    std::unique_ptr<SettingsWindowModel> settings = makeSettings();
    std::unique_ptr<PaneWindow> window = open(*settings);
    showTab(*window, u"account"_s);
    // The lookup gives null, so this says that no such item exists, shown or hidden.
    EXPECT_FALSE(window->item(u"accountSignOutProgress"_s));

    // The delivery of the queued audio comes first; meanwhile the button is
    // disabled and nothing else is shown.
    window->click(window->item(u"accountSignOut"_s));
    // Checked straight after the click: the flag has to be up before any of the slow work, or a
    // quick second click would get through.
    EXPECT_TRUE(settings->account()->isSigningOut());
    EXPECT_FALSE(window->item(u"accountSignOut"_s)->isEnabled());
    EXPECT_FALSE(window->item(u"accountSignOutConfirmation"_s)->isVisible());
    writeViewShots(window->window(), u"settings-account-signing-out"_s, {smallWindow}, TextLayoutCheck::on);
    // Waiting for this line makes sure that the calls below come in the middle of the delivery and
    // not before it.
    ASSERT_TRUE(waitUntil([&] { return app.rig->logged(u"sign out: delivering 3 queued chunk(s) first"_s); }, 30s));
    // The button is disabled, so the model is called directly. Neither a second sign-out nor a
    // confirmation that nobody was asked for may have any effect now.
    settings->account()->signOut();
    settings->account()->confirmSignOut();
    // Lets whatever the two calls may have queued run before the log is read.
    QCoreApplication::processEvents();
    const QStringList lines = app.rig->logLines();
    // The line must end right after the words, so those that go on, such as the one about
    // delivering chunks, are not counted.
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(), [](const QString& line) { return line.endsWith(u"] sign out"_s); }), 1)
        << lines.join(u"\n"_s).toStdString();
    EXPECT_FALSE(app.rig->logged(u"sign out confirmed — unsent audio is deleted"_s));
    EXPECT_TRUE(settings->account()->isSigningOut());
    EXPECT_FALSE(window->item(u"accountSignOut"_s)->isEnabled());
}

TEST_F(SettingsViewTest, TheAccountTabSwitchesTheOrganisationFromItsMenu)
{
    // The user belongs to a second organisation; the next launch fetches both.
    const QJsonObject first{{u"id"_s, SignedInApp::org}, {u"name"_s, u"Fjordkontoret"_s}};
    // In lower case on purpose: sorted with regard to case, Fjordkontoret would come before
    // bergen.
    const QJsonObject second{{u"id"_s, u"org-b"_s}, {u"name"_s, u"bergen"_s}};
    app.server.controlPost(u"/__account"_s, QJsonDocument(QJsonObject{{u"organisations"_s, QJsonArray{first, second}}}));
    // A new launch, so that the application fetches the account again. The settings model is made
    // afterwards, as it is built on the application's current model.
    app.rig->launchReady();
    std::unique_ptr<SettingsWindowModel> settings = makeSettings();
    std::unique_ptr<PaneWindow> window = open(*settings);
    showTab(*window, u"account"_s);

    // By name, case ignored, with the active one chosen.
    EXPECT_EQ(settings->account()->organisationNames(), (QStringList{u"bergen"_s, u"Fjordkontoret"_s}));
    QQuickItem* picker = window->item(u"organisationPicker"_s);
    ASSERT_TRUE(picker);
    // Position 1 is Fjordkontoret, the organisation that is signed in; the picker must not simply
    // start at the top.
    EXPECT_EQ(picker->property("currentIndex").toInt(), 1);
    // The plain name gives way to the picker when there is a choice. It may be absent or just
    // hidden, and both will do.
    const QQuickItem* plainName = window->item(u"accountOrganisation"_s);
    EXPECT_TRUE(!plainName || !plainName->isVisible());

    picker->forceActiveFocus(Qt::TabFocusReason);
    // Up moves from position 1 to 0, which is bergen with the id org-b.
    window->key(Qt::Key_Up);
    ASSERT_TRUE(waitUntil(
        [&] {
            // During the change the session may be in another phase. The pointer is then null, and
            // the wait goes on.
            const auto* ready = app.model().session().phase().as<SessionPhase::Ready>();
            return ready && ready->org.id == u"org-b";
        },
        30s))
        << app.rig->logLines().join(u"\n"_s).toStdString();
    EXPECT_TRUE(waitUntil([&] { return picker->property("currentIndex").toInt() == 0; }));
    UserDefaults next(defaults().filePath());
    // The choice is stored for each environment by itself, so the local one is asked for. With it
    // in the file, the next launch can open the same organisation.
    EXPECT_EQ(storedOrganisationID(OrvaneEnvironment::local, next), u"org-b"_s);
}

TEST_F(SettingsViewTest, TheApplicationOpensTheSettingsAndTheIntroductionFromThem)
{
    OrvaneApplication::Options options;
    // Stands for a user who has been through the introduction, so the setup window seen at the end
    // comes from the button.
    options.onboardingCompleted = [] { return true; };
    options.showTray = false;
    options.appearance = &appearance;
    // The application writes its login item in the test's folder and leaves the user's own
    // autostart folder alone.
    options.autostartFolder = autostart.path();
    OrvaneApplication application(app.model(), defaults(), std::move(options));
    ASSERT_TRUE(application.isValid());
    // Handed over after the application is built, so the general tab has to take up a controller
    // that comes late; the check further down relies on it.
    application.setUpdateController(&updater);

    application.opener().openMain(OrvaneApplication::settingsWindowID);
    QQuickWindow* window = application.window(OrvaneApplication::settingsWindowID);
    ASSERT_TRUE(window);
    // Positions and sizes can be trusted, and mouse events delivered, once the window is really on
    // the screen.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    EXPECT_EQ(window->title(), u"Innstillinger"_s);
    EXPECT_TRUE(application.settingsWindowModel().general()->canCheckForUpdates());

    // Both windows are fixed to their content: the settings window to the
    // tab it shows, 520 wide with its margins, the setup window to 640 × 600.
    const auto fixedTo = [](QQuickWindow* shown, QSize size) {
        // A window cannot be resized when its smallest and largest sizes are the same, so all
        // three have to agree.
        EXPECT_EQ(shown->size(), size);
        EXPECT_EQ(shown->minimumSize(), size);
        EXPECT_EQ(shown->maximumSize(), size);
    };
    QQuickItem* view = window->contentItem()->childItems().value(0);
    ASSERT_TRUE(view);
    // Worked out anew at each call, because the view's size changes with the tab.
    const auto contentSize = [view] { return QSizeF(view->implicitWidth(), view->implicitHeight()).toSize(); };
    // The tab's 520 and a margin of 16 on either side make 552.
    EXPECT_EQ(contentSize().width(), 520 + 2 * 16);
    fixedTo(window, contentSize());
    const QSize general = window->size();
    // Looked up with the helper above, as this window was made by the application and is not a
    // PaneWindow.
    QQuickItem* diagnostics = itemNamed(window->contentItem(), u"tab-diagnostics"_s);
    ASSERT_TRUE(diagnostics);
    QTest::mouseClick(window, Qt::LeftButton, Qt::NoModifier,
                      diagnostics->mapToScene(QPointF(diagnostics->width() / 2, diagnostics->height() / 2)).toPoint());
    // Two waits, in this order. Before the tab has changed, the window still equals its content,
    // so the second condition alone would hold at once and prove nothing.
    ASSERT_TRUE(waitUntil([&] { return contentSize() != general; }));
    EXPECT_TRUE(waitUntil([&] { return window->size() == contentSize(); }));
    fixedTo(window, contentSize());
    QQuickItem* generalTab = itemNamed(window->contentItem(), u"tab-general"_s);
    ASSERT_TRUE(generalTab);
    QTest::mouseClick(window, Qt::LeftButton, Qt::NoModifier,
                      generalTab->mapToScene(QPointF(generalTab->width() / 2, generalTab->height() / 2)).toPoint());
    // Going back must give exactly the earlier size, so the window also follows its content in the
    // other direction.
    ASSERT_TRUE(waitUntil([&] { return window->size() == general; }));

    QQuickItem* introduction = itemNamed(window->contentItem(), u"showIntroductionAgain"_s);
    ASSERT_TRUE(introduction);
    QTest::mouseClick(window, Qt::LeftButton, Qt::NoModifier,
                      introduction->mapToScene(QPointF(introduction->width() / 2, introduction->height() / 2)).toPoint());
    // The window is looked up again at each try, since it need not exist until the request has
    // gone from the settings to the application.
    EXPECT_TRUE(waitUntil([&] { return application.window(OrvaneApplication::setupWindowID) != nullptr; }));
    fixedTo(application.window(OrvaneApplication::setupWindowID), QSize(640, 600));
}
