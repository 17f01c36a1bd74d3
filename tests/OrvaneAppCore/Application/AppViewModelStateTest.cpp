// The application model's observed fields and derived view state, with no
// one signed in and no back-end to reach.
#include "OrvaneAppCore/Application/AppViewModel.h"
#include "OrvaneAppCore/Application/UnsentAudio.h"
#include "OrvaneRecordingCore/Coordinator/ChunkQueueStoreHandle.h"

#include "AppModelRig.h"
#include "support/DbusMock.h"
#include "support/SignalCount.h"

#include <QFileInfo>

#include <gtest/gtest.h>

#include <array>
#include <functional>

using namespace orvane;
using namespace orvane::test;

namespace {

// Launches a fresh AppViewModel for each fixture test and drives it through setters, session
// phases and launch arguments, checking which signals fire and what the derived values become.
// State can't pass between tests, but the rows of a table share one model and run in order, so
// each row starts from what the row before it left. That is why a row first sets the values it
// relies on or counts signals with its own SignalCount. The log test adds a mocked file manager on
// the bus, and the unsent-audio test uses plain values with no model.
struct AppViewModelStateTest : ::testing::Test {
    AppModelRig rig{peerConfiguration(QUrl(u"http://127.0.0.1:9/"_s), QUrl(u"http://127.0.0.1:9"_s), u"client"_s, u"org"_s)};
    // Must stay below rig: members are initialised in declaration order, and this line already
    // calls launch() on it.
    AppViewModel& model = rig.launch();
};

// The last field is fixed at 0, so two folders made here differ in nothing but id and name, and
// equal arguments give equal folders.
Folder folder(const QString& id, const QString& name)
{
    return Folder{id, name, 0};
}

// The desktop's file manager, played by python3-dbusmock on the test
// session's bus; it records what it was asked to show.
class FileManager {
public:
    // The && stops at a mock that did not start, so no method is added to it. The signature "ass"
    // is an array of strings followed by one string, the shape of ShowItems on this interface.
    bool started() { return m_mock.started() && m_mock.addMethod(interface, u"ShowItems"_s, u"ass"_s, u""_s); }

    // The URIs of every ShowItems call so far.
    QStringList shown()
    {
        QStringList uris;
        for (const QVariantList& arguments : m_mock.calls(u"ShowItems"_s)) {
            // The URI list is the first argument of ShowItems. A call without arguments is
            // skipped, because first() must not be used on an empty list.
            if (!arguments.isEmpty())
                uris << qdbus_cast<QStringList>(arguments.first());
        }
        return uris;
    }

private:
    // The well-known bus name and the interface name are the same text here, so one constant
    // serves as both.
    static inline const QString interface = u"org.freedesktop.FileManager1"_s;
    test::DbusMock m_mock{
        interface, u"/org/freedesktop/FileManager1"_s, {interface, u"/org/freedesktop/FileManager1"_s, interface}};
};

} // namespace

TEST_F(AppViewModelStateTest, AFieldNotifiesOnlyWhenItsValueChangesUnlessItAlwaysNotifies)
{
    struct Case {
        const char* name;
        // A pointer to the signal lets one loop watch a different signal for each row.
        void (AppViewModel::*changed)();
        std::function<void(AppViewModel&)> first;
        std::function<void(AppViewModel&)> same;
        std::function<void(AppViewModel&)> other;
        // The second, equal assignment notifies too.
        bool always;
    };
    // "Same" means equal by the field's own rule, not identical: folder f-1 gets a new name in the
    // second step and still must not notify, since the choice is compared by id. The last two rows
    // expect a signal for every assignment; for the composer template even nullopt over nullopt
    // has to notify.
    const std::array cases{
        Case{"start error", &AppViewModel::startErrorChanged, [](auto& m) { m.setStartError(u"Feil"_s); },
             [](auto& m) { m.setStartError(u"Feil"_s); }, [](auto& m) { m.setStartError(std::nullopt); }, false},
        Case{"section", &AppViewModel::mainWindowSectionChanged, [](auto& m) { m.setMainWindowSection(MainSidebarItem::trash); },
             [](auto& m) { m.setMainWindowSection(MainSidebarItem::trash); },
             [](auto& m) { m.setMainWindowSection(MainSidebarItem::notes); }, false},
        Case{"pinned routines: the same ids in another order differ", &AppViewModel::pinnedRoutineIDsChanged,
             [](auto& m) {
                 m.setPinnedRoutineIDs({u"r-1"_s, u"r-2"_s});
             },
             [](auto& m) {
                 m.setPinnedRoutineIDs({u"r-1"_s, u"r-2"_s});
             },
             [](auto& m) {
                 m.setPinnedRoutineIDs({u"r-2"_s, u"r-1"_s});
             },
             false},
        Case{"folder choice: a folder by its id", &AppViewModel::selectedFolderChanged,
             [](auto& m) { m.setSelectedFolder(FolderChoice::folder(u"f-1"_s, u"Styret"_s)); },
             [](auto& m) { m.setSelectedFolder(FolderChoice::folder(u"f-1"_s, u"Nytt navn"_s)); },
             [](auto& m) { m.setSelectedFolder(FolderChoice::unfiled()); }, false},
        Case{"banner", &AppViewModel::lastRecordingBannerChanged,
             [](auto& m) { m.setLastRecordingBanner(PostRecordingBanner::routineDelivered(u"Styret"_s)); },
             [](auto& m) { m.setLastRecordingBanner(PostRecordingBanner::routineDelivered(u"Styret"_s)); },
             [](auto& m) { m.setLastRecordingBanner(PostRecordingBanner::routineDelivered(u"Kunder"_s)); }, false},
        Case{"recording home with its folder", &AppViewModel::activeRecordingHomeChanged,
             [](auto& m) { m.setActiveRecordingHome(RecordingHome::notes(u"f-1"_s)); },
             [](auto& m) { m.setActiveRecordingHome(RecordingHome::notes(u"f-1"_s)); },
             [](auto& m) { m.setActiveRecordingHome(RecordingHome::notes()); }, false},
        Case{"counts", &AppViewModel::needsYouCountChanged, [](auto& m) { m.setNeedsYouCount(3); },
             [](auto& m) { m.setNeedsYouCount(3); }, [](auto& m) { m.setNeedsYouCount(0); }, false},
        Case{"folders", &AppViewModel::foldersChanged, [](auto& m) { m.setFolders({folder(u"f-1"_s, u"Styret"_s)}); },
             [](auto& m) { m.setFolders({folder(u"f-1"_s, u"Styret"_s)}); }, [](auto& m) { m.setFolders({}); }, true},
        Case{"composer template", &AppViewModel::composerTemplateChanged, [](auto& m) { m.setComposerTemplate(std::nullopt); },
             [](auto& m) { m.setComposerTemplate(std::nullopt); }, [](auto& m) { m.setComposerTemplate(UserTemplate{}); }, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Runs before the counter exists, so a signal from reaching the starting value is not
        // counted, whatever the model held before.
        c.first(model);
        SignalCount notified(&model, c.changed);
        c.same(model);
        EXPECT_EQ(notified.count(), c.always ? 1 : 0);
        c.other(model);
        // The count runs on from the equal assignment: the banner goes from 0 to 1, the folders
        // from 1 to 2.
        EXPECT_EQ(notified.count(), c.always ? 2 : 1);
    }
}

TEST_F(AppViewModelStateTest, AnotherEnvironmentIsPutBackAtOnce)
{
    SignalCount notified(&model, &AppViewModel::environmentChanged);
    QStringList seen;
    // Reading the text inside the slot is the one way to see the short-lived value, since it is
    // gone when setEnvironment() returns. Sender and context are the same object on this thread,
    // so the slot runs during the emit; a queued slot would read "local" both times.
    QObject::connect(&model, &AppViewModel::environmentChanged, &model, [&] { seen << model.environmentText(); });
    model.setEnvironment(OrvaneEnvironment::local);
    // No signal shows that the model already was in the local environment, which the put-back
    // below returns to.
    EXPECT_EQ(notified.count(), 0);
    model.setEnvironment(OrvaneEnvironment::staging);
    // One call gives two notifications, first for the value asked for and then for the return,
    // with no event loop run in between.
    EXPECT_EQ(seen, (QStringList{u"staging"_s, u"local"_s}));
    EXPECT_EQ(model.environment(), OrvaneEnvironment::local);
}

TEST_F(AppViewModelStateTest, TheLaunchArgumentsChooseTheEnvironment)
{
    struct Case {
        QStringList arguments;
        OrvaneEnvironment environment;
    };
    // The value has to match exactly: "Local" with a capital falls back to production, as does an
    // absent option. In the last row the option is the final argument, so the parser must not read
    // past the end of the list.
    const std::array cases{
        Case{{u"orvane"_s}, OrvaneEnvironment::production},
        Case{{u"orvane"_s, u"--environment"_s, u"local"_s}, OrvaneEnvironment::local},
        Case{{u"orvane"_s, u"--environment"_s, u"staging"_s}, OrvaneEnvironment::staging},
        Case{{u"orvane"_s, u"--environment"_s, u"Local"_s}, OrvaneEnvironment::production},
        Case{{u"orvane"_s, u"--environment"_s}, OrvaneEnvironment::production},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments.join(u' ').toStdString());
        EXPECT_EQ(AppViewModel::launchEnvironment(c.arguments), c.environment);
    }
}

TEST_F(AppViewModelStateTest, TheRecordingValuesFollowThePhase)
{
    struct Case {
        SessionPhase phase;
        RecordingStatus recordingPhase;
        StatusIndicator indicator;
    };
    // Eight phases fold into four recording statuses and three indicators. Starting and finishing
    // keep their own status but share the working indicator.
    const std::array cases{
        Case{SessionPhase::signedOut(), RecordingStatus::idle, StatusIndicator::idle},
        Case{SessionPhase::noAccess(u"nei"_s), RecordingStatus::idle, StatusIndicator::idle},
        Case{SessionPhase::orgPicking({}, {}), RecordingStatus::idle, StatusIndicator::idle},
        Case{SessionPhase::ready({}, {}), RecordingStatus::idle, StatusIndicator::idle},
        // Signing in is work for the menu-bar icon, not for the recording controls.
        Case{SessionPhase::signingIn(), RecordingStatus::idle, StatusIndicator::working},
        Case{SessionPhase::startingRecording(), RecordingStatus::starting, StatusIndicator::working},
        Case{SessionPhase::recording(u"s"_s, u"i"_s), RecordingStatus::recording, StatusIndicator::recording},
        Case{SessionPhase::finishing(), RecordingStatus::finishing, StatusIndicator::working},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.phase.kind()));
        // Made anew for each row, so the expected count stays 1 instead of growing with the table.
        SignalCount changed(&model, &AppViewModel::recordingStateChanged);
        model.session().setPhase(c.phase);
        // Both the recording phase and the indicator hang on this one signal, and a phase change
        // must send it once, not once per derived value.
        EXPECT_EQ(changed.count(), 1);
        EXPECT_EQ(model.phaseKind(), c.phase.kind());
        EXPECT_EQ(model.recordingPhase(), c.recordingPhase);
        EXPECT_EQ(model.recordingIndicator(), c.indicator);
        // Nothing records: neither warning.
        EXPECT_EQ(model.echoWarning(), std::nullopt);
    }
    EXPECT_EQ(model.localQueueWarning(), std::nullopt);
}

TEST_F(AppViewModelStateTest, ShowingARecordingSelectsItInItsFolderWhileThatIsListed)
{
    struct Case {
        const char* name;
        std::optional<RecordingHome> home;
        FolderChoice selected;
    };
    const std::array cases{
        Case{"no home", std::nullopt, FolderChoice::allFolders()},
        Case{"no folder", RecordingHome::notes(), FolderChoice::allFolders()},
        Case{"a listed folder", RecordingHome::notes(u"f-2"_s), FolderChoice::folder(u"f-2"_s, u"Kunder"_s)},
        Case{"a folder no longer listed", RecordingHome::notes(u"f-9"_s), FolderChoice::allFolders()},
    };
    // Listed before the loop because the choice depends on it: f-2 can be found here, while f-9
    // cannot and falls back to all folders.
    model.setFolders({folder(u"f-1"_s, u"Styret"_s), folder(u"f-2"_s, u"Kunder"_s)});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Moves away from notes each time, so the section check at the end of the row proves this
        // call's switch and not the one before it.
        model.setMainWindowSection(MainSidebarItem::routines);
        model.setActiveRecordingHome(c.home);
        model.showRecordingInNotes(u"s-7"_s);
        // Stops the test on an empty choice, which the next two lines dereference.
        ASSERT_TRUE(model.selectedFolder());
        EXPECT_EQ(*model.selectedFolder(), c.selected);
        // Compared on its own because equality of folder choices goes by id and would miss a wrong
        // name. The home carries just the id f-2, so "Kunder" has to come from the folder list.
        EXPECT_EQ(model.selectedFolder()->name, c.selected.name);
        EXPECT_EQ(model.pendingNotesSessionID(), u"s-7"_s);
        EXPECT_EQ(model.mainWindowSection(), MainSidebarItem::notes);
    }
}

TEST_F(AppViewModelStateTest, RevealingTheLogsShowsTodaysFileInTheFileManager)
{
    FileManager fileManager;
    // The mock has to be on the bus before the model calls it, or there is nobody to record the
    // request.
    ASSERT_TRUE(fileManager.started());
    model.logger().log(u"a line, so that today's file exists"_s);
    const auto file = model.logger().diskLogCurrentFileURL();
    // Covers both a logger without a current file and a path not yet written; the last check
    // dereferences file.
    ASSERT_TRUE(file && QFileInfo::exists(file->toLocalFile()));
    model.revealLogsInFinder();
    // The request travels over the bus to another process, so its arrival is polled for.
    EXPECT_TRUE(waitUntil([&] { return !fileManager.shown().isEmpty(); }));
    // The expected text is percent-encoded in full, as a URI on the bus is, where the default
    // toString() would leave some characters decoded. The equality also demands one URI in all, so
    // a repeated call fails.
    EXPECT_EQ(fileManager.shown(), QStringList{file->toString(QUrl::FullyEncoded)});
}

TEST(UnsentAudio, TheConfirmationCountsRecordingsAndWholeMinutesRoundedUpOrTheSecondsOfLessThanOne)
{
    struct Case {
        UnsentAudio unsent;
        qint64 minutes;
        QString text;
    };
    // minutes() rounds up: 300'000 ms is 5 and one millisecond more is 6. Under a minute it still
    // gives 1, but the text switches to seconds, also rounded up, so 400 ms reads as 1 second and
    // not 0. Exactly 60'000 ms is already worded in minutes. The unit takes its singular form at
    // 1, both for seconds and for minutes.
    const std::array cases{
        Case{
            {1, 1, 7'000},
            1,
            u"1 opptak med til sammen 7 sekunder lyd er ikke sendt ennå. Logger du ut nå, slettes lyden fra denne maskinen og går tapt."_s},
        Case{
            {1, 1, 400},
            1,
            u"1 opptak med til sammen 1 sekund lyd er ikke sendt ennå. Logger du ut nå, slettes lyden fra denne maskinen og går tapt."_s},
        Case{
            {1, 60, 60'000},
            1,
            u"1 opptak med til sammen 1 minutt lyd er ikke sendt ennå. Logger du ut nå, slettes lyden fra denne maskinen og går tapt."_s},
        Case{
            {2, 300, 300'000},
            5,
            u"2 opptak med til sammen 5 minutter lyd er ikke sendt ennå. Logger du ut nå, slettes lyden fra denne maskinen og går tapt."_s},
        Case{
            {3, 301, 300'001},
            6,
            u"3 opptak med til sammen 6 minutter lyd er ikke sendt ennå. Logger du ut nå, slettes lyden fra denne maskinen og går tapt."_s},
    };
    for (const Case& c : cases) {
        // The duration differs in every row, so it is enough to tell which one failed.
        SCOPED_TRACE(c.unsent.durationMs);
        EXPECT_EQ(c.unsent.minutes(), c.minutes);
        EXPECT_EQ(c.unsent.confirmationText(), c.text);
    }
    EXPECT_TRUE(UnsentAudio{}.isEmpty());
}
