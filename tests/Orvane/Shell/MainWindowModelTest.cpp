// The main window's rules through its view model: the selection kept in step
// with the application model both ways, the counts, the drop targets and
// the folder dialogs' state, with no back-end behind the model.
#include "Shell/MainWindowModel.h"
#include "OrvaneClient/Presentation/FolderErrorText.h"
#include "NotesList/FolderNameField.h"
#include "Shell/SidebarCountSettings.h"

#include "OrvaneAppCore/Application/AppModelRig.h"
#include "OrvaneClient/Api/DravikClient.h"
#include "OrvaneClient/Api/ErrorPresentation.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace orvane;
using namespace orvane::test;

namespace {

// The ids, names and counts here are relied on throughout. "f-1" and "f-2" appear in the sidebar
// keys, and the counts 3 and 0 give one row that shows a number and one that shows none.
QList<Folder> twoFolders()
{
    return {Folder{u"f-1"_s, u"Kunder"_s, 3}, Folder{u"f-2"_s, u"Prosjekt Nord"_s, 0}};
}

// Members are built in the order declared and destroyed in reverse. The shell holds on to the
// model and the counts, so it must come after both, and the tester must come after the shell whose
// folder list it watches.
struct MainWindowModelTest : ::testing::Test {
    MainWindowModelTest()
    {
        // The launch's restore has found nobody signed in.
        EXPECT_TRUE(waitUntil([&] { return model.liveUpdates() != nullptr; }));
        // The folders are in place before the tester is attached, so it starts from a filled list
        // of two rows and then watches the changes each test makes.
        model.setFolders(twoFolders());
        // Fatal mode ends the whole test process when the folder list breaks the item model
        // contract, for example with mismatched begin and end calls. Tests that change folders
        // therefore check this without asserting it.
        tester =
            std::make_unique<QAbstractItemModelTester>(shell.folderList(), QAbstractItemModelTester::FailureReportingMode::Fatal);
    }

    // The model must outlive the requests it sent.
    ~MainWindowModelTest() override
    {
        // The destructor body runs before any member is destroyed, so the shell and the model are
        // still alive while the last requests finish. EXPECT is needed because the ASSERT macros
        // return from the function, which a destructor does not allow.
        EXPECT_TRUE(waitUntil([&] { return shell.tasksInFlight() == 0; }));
    }

    // No back-end answers here: the model stays signed out.
    AppModelRig rig{peerConfiguration(QUrl(u"http://127.0.0.1:9"_s), QUrl(u"http://127.0.0.1:9"_s), u"client"_s, u"org"_s)};
    AppViewModel& model = rig.launch();
    SidebarCountSettings counts{rig.defaults};
    MainWindowModel shell{model, counts};
    std::unique_ptr<QAbstractItemModelTester> tester;
};

TEST_F(MainWindowModelTest, TheSelectionFollowsTheModelsSectionAndFolder)
{
    // The folder going in and the folder expected afterwards are separate, since showing the split
    // view can itself write a choice: no folder on the notes page turns into an explicit "all
    // folders".
    struct Case {
        const char* name;
        MainSidebarItem section;
        std::optional<FolderChoice> folder;
        QString selected;
        std::optional<FolderChoice> folderAfter;
    };
    const std::array cases{
        Case{"notes without a folder selects all notes and says so", MainSidebarItem::notes, std::nullopt, u"folder:all"_s,
             FolderChoice::allFolders()},
        Case{"notes in a folder", MainSidebarItem::notes, FolderChoice::folder(u"f-2"_s, u"Prosjekt Nord"_s), u"folder:id:f-2"_s,
             FolderChoice::folder(u"f-2"_s, {})},
        Case{"unfiled, which no row carries", MainSidebarItem::notes, FolderChoice::unfiled(), u"folder:unfiled"_s,
             FolderChoice::unfiled()},
        Case{"a section leaves the folder alone", MainSidebarItem::dictionary, std::nullopt, u"item:dictionary"_s, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets its own view model that has not been shown yet, over the shared
        // application model. The folder and section are both written every time, so nothing from
        // the previous case carries over.
        MainWindowModel fresh(model, counts);
        model.setSelectedFolder(c.folder);
        model.setMainWindowSection(c.section);
        fresh.splitViewShown();
        EXPECT_EQ(fresh.selectedKey(), c.selected);
        EXPECT_EQ(model.selectedFolder(), c.folderAfter);
        EXPECT_EQ(model.mainWindowSection(), c.section);
        // Showing the split view starts a folder load, which must end before this local view model
        // goes out of scope at the end of the pass.
        EXPECT_TRUE(waitUntil([&] { return fresh.tasksInFlight() == 0; }));
    }
}

TEST_F(MainWindowModelTest, AnyOtherWriterOfTheSectionMovesTheSidebarWithoutWritingBack)
{
    shell.splitViewShown();
    // The spies are attached after the split view is shown, so a write made while showing is not
    // counted.
    QSignalSpy sectionWrites(&model, &AppViewModel::mainWindowSectionChanged);
    QSignalSpy folderWrites(&model, &AppViewModel::selectedFolderChanged);
    model.setMainWindowSection(MainSidebarItem::dictionary);
    EXPECT_EQ(shell.selectedKey(), u"item:dictionary"_s);
    // The single write is the test's own call. A second one would mean the sidebar had echoed the
    // change back to the model.
    EXPECT_EQ(sectionWrites.count(), 1);
    EXPECT_EQ(folderWrites.count(), 0);
}

TEST_F(MainWindowModelTest, ClickingAFolderOnTheTrashPageChoosesTheFolderThenTheNotesSection)
{
    model.setMainWindowSection(MainSidebarItem::trash);
    shell.splitViewShown();
    QStringList writes;
    // Declared after the list, so it is destroyed first and takes both connections with it. The
    // model outlives this function, and a later signal would otherwise append to a list that is
    // gone.
    QObject context;
    QObject::connect(&model, &AppViewModel::selectedFolderChanged, &context, [&] { writes << u"folder"_s; });
    QObject::connect(&model, &AppViewModel::mainWindowSectionChanged, &context, [&] { writes << u"section"_s; });
    QSignalSpy selectionChanges(&shell, &MainWindowModel::selectedKeyChanged);

    shell.select(u"folder:id:f-1"_s);

    // The order matters: with the section first, the notes would open for a moment on the
    // previously chosen folder.
    EXPECT_EQ(writes, (QStringList{u"folder"_s, u"section"_s}));
    // Two writes to the model give one selection change, so the state between them never shows as
    // a selection of its own.
    EXPECT_EQ(selectionChanges.count(), 1);
    EXPECT_EQ(model.selectedFolder(), FolderChoice::folder(u"f-1"_s, {}));
    // Comparing choices ignores the name, as the check above passes with an empty one, so the name
    // needs its own check. The key carried only the id; the name is that of the matching folder in
    // the list.
    EXPECT_EQ(model.selectedFolder()->name, u"Kunder"_s);
    EXPECT_EQ(model.mainWindowSection(), MainSidebarItem::notes);
    EXPECT_EQ(shell.selectedKey(), u"folder:id:f-1"_s);
}

TEST_F(MainWindowModelTest, ASectionClickKeepsTheFolderForTheNextVisitToTheNotes)
{
    shell.splitViewShown();
    shell.select(u"folder:id:f-2"_s);
    shell.select(u"item:newNote"_s);
    EXPECT_EQ(model.mainWindowSection(), MainSidebarItem::newNote);
    EXPECT_EQ(model.selectedFolder(), FolderChoice::folder(u"f-2"_s, {}));

    // A deep link opens the notes again: the folder chosen earlier is selected.
    model.setMainWindowSection(MainSidebarItem::notes);
    EXPECT_EQ(shell.selectedKey(), u"folder:id:f-2"_s);
}

TEST_F(MainWindowModelTest, EveryNewSessionsRevisionReloadsTheFoldersWithoutCancellingEarlierLoads)
{
    model.setSessionsRevision(model.sessionsRevision() + 1);
    EXPECT_EQ(shell.tasksInFlight(), 0) << "no load before the split view is shown";
    shell.splitViewShown();
    // Showing the split view sends one load by itself, even though the revision changed earlier.
    EXPECT_EQ(shell.tasksInFlight(), 1);
    model.setSessionsRevision(model.sessionsRevision() + 1);
    model.setSessionsRevision(model.sessionsRevision() + 1);
    // One load from showing plus one for each of the two revisions makes three. Nothing waits in
    // between, so all are still in flight; a load that replaced its predecessor would leave the
    // count at 1.
    EXPECT_EQ(shell.tasksInFlight(), 3);
}

TEST_F(MainWindowModelTest, UnknownRowsAndFoldersChangeNothing)
{
    shell.splitViewShown();
    const QString before = shell.selectedKey();
    // An unknown section, a folder id not in the list, an empty key, and the folder prefix with no
    // id after it.
    for (const QString& key : {u"item:nonsense"_s, u"folder:id:gone"_s, u""_s, u"folder:id:"_s}) {
        SCOPED_TRACE(key.toStdString());
        shell.select(key);
        EXPECT_EQ(shell.selectedKey(), before);
    }
}

TEST_F(MainWindowModelTest, CountsShowFromOneAndOnlyWhileSwitchedOn)
{
    struct Case {
        qint64 count;
        bool show;
        QString text;
    };
    // Zero gives empty text even while counts are on, and 57 gives empty text once they are off.
    for (const Case& c :
         std::array{Case{0, true, u""_s}, Case{1, true, u"1"_s}, Case{57, true, u"57"_s}, Case{57, false, u""_s}}) {
        SCOPED_TRACE(c.count);
        EXPECT_EQ(MainWindowModel::countText(c.count, c.show), c.text);
    }

    model.setLibraryCount(57);
    EXPECT_EQ(shell.libraryCountText(), u"57"_s);
    QSignalSpy libraryChanged(&shell, &MainWindowModel::libraryCountTextChanged);
    counts.setShowCounts(false);
    // The switch is written to the stored defaults at once, not just held in memory.
    EXPECT_EQ(rig.defaults.boolValue(SidebarCountSettings::showCountsKey), false);
    EXPECT_EQ(libraryChanged.count(), 1);
    EXPECT_EQ(shell.libraryCountText(), u""_s);
    // The folder rows lose their counts row by row.
    EXPECT_EQ(shell.folderList()->rowCount(), 2);
    // In the folder list, UserRole + 2 gives the count as text and UserRole + 1 the folder's name.
    EXPECT_EQ(shell.folderList()->index(0, 0).data(Qt::UserRole + 2).toString(), u""_s);
    counts.setShowCounts(true);
    EXPECT_EQ(shell.folderList()->index(0, 0).data(Qt::UserRole + 2).toString(), u"3"_s);
    // Switching counts back on leaves this row empty, because its folder holds 0 notes.
    EXPECT_EQ(shell.folderList()->index(1, 0).data(Qt::UserRole + 2).toString(), u""_s);
}

TEST_F(MainWindowModelTest, FolderRowsFollowTheModelsListRowByRow)
{
    QSignalSpy resets(shell.folderList(), &QAbstractItemModel::modelReset);
    QSignalSpy inserted(shell.folderList(), &QAbstractItemModel::rowsInserted);
    model.setFolders(
        {Folder{u"f-1"_s, u"Kunder"_s, 3}, Folder{u"f-3"_s, u"Arkiv"_s, 1}, Folder{u"f-2"_s, u"Prosjekt Nord"_s, 0}});
    // A reset would make attached views drop their selection and current row. The new folder lands
    // between two kept ones, so a single insertion at row 1 is enough.
    EXPECT_EQ(resets.count(), 0);
    EXPECT_EQ(inserted.count(), 1);
    EXPECT_EQ(shell.folderList()->index(1, 0).data(Qt::UserRole + 1).toString(), u"Arkiv"_s);
}

TEST_F(MainWindowModelTest, TheOfflineStripFollowsTheConnection)
{
    QSignalSpy changed(&shell, &MainWindowModel::offlineChanged);
    EXPECT_FALSE(shell.offline());
    rig.offline.setOffline(true);
    EXPECT_TRUE(waitUntil([&] { return shell.offline(); }));
    rig.offline.setOffline(false);
    EXPECT_TRUE(waitUntil([&] { return !shell.offline(); }));
    // One change for going offline and one for coming back; a repeated signal for the same state
    // would raise the count.
    EXPECT_EQ(changed.count(), 2);
}

TEST_F(MainWindowModelTest, OnlyTheNotesRowAndFolderRowsTakeDropsAndOneRowIsHighlighted)
{
    for (const QString& key : {u"item:newNote"_s, u"item:sharedWithMe"_s, u"item:routines"_s, u"item:dictionary"_s,
                               u"item:trash"_s, u"folder:unfiled"_s}) {
        SCOPED_TRACE(key.toStdString());
        EXPECT_FALSE(shell.acceptsDrops(key));
        shell.dragEntered(key);
        EXPECT_EQ(shell.dropTargetKey(), u""_s);
        // The id is well formed, so the refusal comes from the row and not from the text.
        EXPECT_FALSE(shell.drop(key, u"0f8fad5b-d9cb-469f-a165-70867728950e"_s));
    }

    // Across three rows: only the one under the pointer is highlighted.
    shell.dragEntered(u"folder:all"_s);
    shell.dragEntered(u"folder:id:f-1"_s);
    // The new row is entered before the old one is left. Leaving must clear the highlight only
    // when the key is still the current target; here that is already "folder:id:f-1", so the late
    // leave of "folder:all" changes nothing.
    shell.dragLeft(u"folder:all"_s);
    EXPECT_EQ(shell.dropTargetKey(), u"folder:id:f-1"_s);
    shell.dragEntered(u"folder:id:f-2"_s);
    shell.dragLeft(u"folder:id:f-1"_s);
    EXPECT_EQ(shell.dropTargetKey(), u"folder:id:f-2"_s);
    shell.dragLeft(u"folder:id:f-2"_s);
    EXPECT_EQ(shell.dropTargetKey(), u""_s);
}

TEST_F(MainWindowModelTest, OnlyASessionIDInTheUUIDFormIsDropped)
{
    struct Case {
        QString text;
        bool id;
    };
    // Letter case is free, but the hyphens are required and braces are refused. The trailing
    // newline matters because a pattern ending in a plain dollar sign would let it through.
    for (const Case& c : std::array{
             Case{u"0f8fad5b-d9cb-469f-a165-70867728950e"_s, true}, Case{u"0F8FAD5B-D9CB-469F-A165-70867728950E"_s, true},
             Case{u"0f8fad5bd9cb469fa16570867728950e"_s, false}, Case{u"{0f8fad5b-d9cb-469f-a165-70867728950e}"_s, false},
             Case{u"0f8fad5b-d9cb-469f-a165-70867728950e\n"_s, false}, Case{u"Møtenotat.md"_s, false}, Case{u""_s, false}}) {
        SCOPED_TRACE(c.text.toStdString());
        EXPECT_EQ(MainWindowModel::isSessionID(c.text), c.id);
    }
    EXPECT_FALSE(shell.drop(u"folder:id:f-1"_s, u"Møtenotat.md"_s));
    // The second line is a valid id, yet the drop is refused: the text as a whole must be the id,
    // and it is not searched for one.
    EXPECT_FALSE(shell.drop(u"folder:id:f-1"_s, u"Møtenotat.md\n0f8fad5b-d9cb-469f-a165-70867728950e"_s));
}

TEST_F(MainWindowModelTest, SheetsAndTheDeleteAlertCloseBeforeAnythingIsSent)
{
    shell.requestNewFolder();
    EXPECT_TRUE(shell.showNewFolder());
    // The name is empty once trimmed, and the dialog still closes.
    shell.confirmNewFolder(u"  \n "_s);
    EXPECT_FALSE(shell.showNewFolder());

    shell.requestRename(u"f-1"_s);
    EXPECT_TRUE(shell.renaming());
    EXPECT_EQ(shell.renamingName(), u"Kunder"_s);
    // Trimmed, this is the name the folder already has.
    shell.confirmRename(u"  Kunder \t"_s);
    EXPECT_FALSE(shell.renaming());
    // An id that is not in the list opens no dialog.
    shell.requestRename(u"gone"_s);
    EXPECT_FALSE(shell.renaming());

    shell.requestDelete(u"f-2"_s);
    EXPECT_TRUE(shell.deleting());
    // Cancelling forgets the folder, which leaves the confirmation below with nothing to act on.
    shell.cancelDelete();
    EXPECT_FALSE(shell.deleting());
    // "Slett" with nothing to delete does nothing.
    shell.confirmDelete();
    EXPECT_EQ(shell.folderError(), u""_s);
}

TEST(FolderNameField, ConfirmsTheTrimmedNameOnceSomethingBesidesSpaceIsTyped)
{
    struct Case {
        QString typed;
        bool canConfirm;
        QString trimmed;
    };
    FolderNameField field;
    // One field is reused for all cases, so each new name must replace the earlier result. Only
    // the ends are trimmed: the spaces inside "Kunder i nord" stay.
    for (const Case& c : std::array{Case{u"Ny mappe"_s, true, u"Ny mappe"_s}, Case{u"   "_s, false, u""_s},
                                    Case{u"\n\t "_s, false, u""_s}, Case{u"  Kunder i nord \n"_s, true, u"Kunder i nord"_s}}) {
        SCOPED_TRACE(c.typed.toStdString());
        field.setName(c.typed);
        EXPECT_EQ(field.canConfirm(), c.canConfirm);
        EXPECT_EQ(field.trimmedName(), c.trimmed);
    }
}

TEST(FolderErrorText, AConflictSaysTheNameIsTakenAndTheRestSpeakAsEverywhere)
{
    using APIError = DravikClient::APIError;
    // The body's own detail text does not reach the user; status 409 alone leads to the fixed
    // sentence.
    const APIError conflict = APIError::http(409, u"{\"detail\":\"exists\"}"_s);
    const APIError serverError = APIError::http(500, u""_s);
    const APIError transport = APIError::transport(APIError::NetworkFailure::timedOut, u"timed out"_s);
    EXPECT_EQ(folderErrorMessage(conflict), u"Du har allerede en mappe med dette navnet."_s);
    // The expected text is taken from the shared presentation, so rewording it there does not
    // break this test.
    EXPECT_EQ(folderErrorMessage(serverError), ErrorPresentation::message(serverError));
    EXPECT_EQ(folderErrorMessage(transport), ErrorPresentation::message(transport));
    // The overload for a caught exception must find the same error inside the pointer and give the
    // same sentence.
    EXPECT_EQ(folderErrorMessage(std::make_exception_ptr(conflict)), u"Du har allerede en mappe med dette navnet."_s);
}

} // namespace
