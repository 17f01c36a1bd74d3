// The routine views' rules through their models: the wording of pins and
// template cards, the editor's draft, summary, save and delivery row, and
// pinning, over an application model that reaches no back-end.
#include "Routines/RoutineEditorModel.h"
#include "Routines/RoutineListModel.h"
#include "Routines/RoutineWording.h"
#include "Routines/RoutinesPaneModel.h"

#include "OrvaneAppCore/Application/AppViewModel.h"
#include "OrvaneClient/Routines/PinnedRoutinesStore.h"

#include "OrvaneAppCore/Application/AppModelRig.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

#include <array>

using namespace orvane;
using namespace orvane::test;

namespace {

// Each test gets its own fixture. The member initialisers launch the application model before the
// constructor body runs; the body then waits for the launch to settle and only afterwards sets the
// folders and the pin store. The tests build their page models over this one model, so what one
// page changes can be seen through another.
struct RoutineRulesTest : ::testing::Test {
    RoutineRulesTest()
    {
        // The launch's restore finds nobody signed in; after it nothing runs.
        EXPECT_TRUE(waitUntil([this] { return model.liveUpdates() != nullptr; }));
        // The order matters to the folder picker, which puts its "no folder" entry first: Kunder
        // is index 1 and Intern, f-2, is index 2.
        model.setFolders({Folder{u"f-1"_s, u"Kunder"_s, 0}, Folder{u"f-2"_s, u"Intern"_s, 0}});
        model.setPinnedRoutinesStore(std::make_shared<PinnedRoutinesStore>(rig.defaults, OrvaneEnvironment::local, u"o-a"_s));
    }

    // Every page made here gets a rule store over the same defaults, which is how a second page
    // can find a delivery rule that the first one stored. The defaults belong to the rig, so a
    // page must not outlive the fixture.
    RoutineEditorModel editor(std::optional<Routine> editing = std::nullopt, RoutineDraft draft = {})
    {
        return RoutineEditorModel(model, std::move(editing), std::move(draft),
                                  DeliveryRuleStore(&rig.defaults, OrvaneEnvironment::local));
    }

    // Must stay declared before `model`: members are initialised in declaration order, and `model`
    // is a reference obtained by launching this rig.
    AppModelRig rig{peerConfiguration(QUrl(u"http://127.0.0.1:9/"_s), QUrl(u"http://127.0.0.1:9"_s), u"client"_s, u"org"_s)};
    AppViewModel& model = rig.launch();
};

} // namespace

TEST(RoutineWording, WordsThePinControlsByWhetherAnotherPinFits)
{
    struct Case {
        bool isPinned;
        bool canPin;
        QString help;
        QString menu;
    };
    // All four combinations of the two flags. For a pinned routine canPin makes no difference,
    // since releasing a pin has to stay possible when the limit is reached; only an unpinned
    // routine is worded by the limit.
    const std::array cases{
        Case{true, true, u"Løsne fra panelet"_s, u"Løsne fra panelet"_s},
        Case{true, false, u"Løsne fra panelet"_s, u"Løsne fra panelet"_s},
        Case{false, true, u"Fest som hurtigknapp i panelet"_s, u"Fest i panelet"_s},
        Case{false, false, u"Maks 3 festet"_s, u"Fest i panelet (maks 3)"_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.menu.toStdString());
        EXPECT_EQ(RoutineWording::pinHelp(c.isPinned, c.canPin), c.help);
        EXPECT_EQ(RoutineWording::pinMenuText(c.isPinned, c.canPin), c.menu);
    }
}

TEST(RoutineWording, TheTemplateCardShowsTheCategoryElseTheDescription)
{
    EXPECT_EQ(RoutineWording::templateSymbol(QVariant()), u"doc.text"_s);
    EXPECT_EQ(RoutineWording::templateSymbol(u"person.2"_s), u"person.2"_s);
    struct Case {
        const char* name;
        QVariant category;
        QVariant description;
        QString line;
    };
    // Only a category with a wording of its own replaces the description: "Meeting" becomes
    // "Møte", while "sales" has none and falls through. With neither, the line is empty.
    const std::array cases{
        Case{"known category wins", u"Meeting"_s, u"Referat"_s, u"Møte"_s},
        Case{"unknown category", u"sales"_s, u"Referat"_s, u"Referat"_s},
        Case{"no category", QVariant(), u"Referat"_s, u"Referat"_s},
        Case{"neither", u"sales"_s, QVariant(), QString()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(RoutineWording::templateSecondLine(c.category, c.description), c.line);
    }
}

TEST_F(RoutineRulesTest, TheSummaryLeavesOutWhatIsNotLoaded)
{
    // No templates are passed and f-gone is not among the model's folders, so both names drop out
    // and the sentence still reads whole.
    const Routine routine{u"r"_s, u"R"_s, {RoutineAction::generate(u"gone"_s, u"f-gone"_s), RoutineAction::deliverLocal()}};
    EXPECT_EQ(RoutineWording::summary(routine, {}, model.folders()), u"Lager et notat og lagrer en lokal kopi."_s);
    // Here the folder is known and only the template is not: each part is left out on its own
    // account.
    const Routine filed{u"r"_s, u"R"_s, {RoutineAction::generate(u"gone"_s, u"f-2"_s)}};
    EXPECT_EQ(RoutineWording::summary(filed, {}, model.folders()), u"Lager et notat i mappa Intern."_s);
}

TEST_F(RoutineRulesTest, TheEditorSavesOnlyANamedDraftWithATemplate)
{
    RoutineEditorModel page = editor();
    EXPECT_EQ(page.title(), u"Ny rutine"_s);
    EXPECT_EQ(page.summary(), u"Lager et notat."_s);
    // A name of nothing but whitespace counts as no name. The template is chosen as well, so the
    // name alone blocks the save.
    page.setName(u"   \n"_s);
    page.toggleTemplate(u"t-1"_s);
    EXPECT_FALSE(page.canSave());
    page.setName(u" A "_s);
    EXPECT_TRUE(page.canSave());
    // The second toggle takes the template out again, leaving a named draft without one.
    page.toggleTemplate(u"t-1"_s);
    EXPECT_FALSE(page.canSave());

    // Toggling keeps the order of choice; a template chosen again goes last.
    for (const QString& id : {u"t-1"_s, u"t-2"_s, u"t-1"_s, u"t-1"_s})
        page.toggleTemplate(id);
    // The list starts empty here and goes t-1; t-1, t-2; t-2; then t-2, t-1.
    EXPECT_EQ(page.templateIDs(), (QStringList{u"t-2"_s, u"t-1"_s}));
    // The spaces are ignored when judging whether the draft can be saved, but the draft keeps the
    // name as typed.
    EXPECT_EQ(page.draft().name, u" A "_s);
}

TEST_F(RoutineRulesTest, TheDeliveryRowFollowsTheFolderAndItsStoredRule)
{
    RoutineEditorModel page = editor();
    EXPECT_EQ(page.folderChoices(), (QStringList{u"Ingen"_s, u"Kunder"_s, u"Intern"_s}));
    EXPECT_EQ(page.deliveryRow(), RoutineEditorModel::DeliveryRow::Hidden);
    page.setDeliverLocal(true);
    EXPECT_EQ(page.deliveryRow(), RoutineEditorModel::DeliveryRow::NeedsFolder);
    // Index 2 is the model's second folder, because index 0 is "Ingen".
    page.setFolderIndex(2);
    EXPECT_EQ(page.draft().folderID, u"f-2"_s);
    EXPECT_EQ(page.deliveryRow(), RoutineEditorModel::DeliveryRow::ChooseDirectory);
    page.chooseDirectory(QUrl::fromLocalFile(u"/home/kari/Notater"_s));
    EXPECT_EQ(page.deliveryRow(), RoutineEditorModel::DeliveryRow::ShowsDirectory);
    EXPECT_EQ(page.destinationPath(), u"/home/kari/Notater"_s);

    // The rule belongs to the folder: it stays when local delivery is
    // turned off and without a save, and another page of the folder finds it.
    page.setDeliverLocal(false);
    EXPECT_EQ(page.deliveryRow(), RoutineEditorModel::DeliveryRow::Hidden);
    RoutineEditorModel other = editor(std::nullopt, RoutineDraft{u"B"_s, {u"t"_s}, u"f-2"_s, true});
    EXPECT_EQ(other.deliveryRow(), RoutineEditorModel::DeliveryRow::ShowsDirectory);
    EXPECT_EQ(other.folderIndex(), 2);
    // "Ingen" clears the folder to no value at all, not to an empty id.
    page.setFolderIndex(0);
    EXPECT_EQ(page.draft().folderID, std::nullopt);

    // A folder the list no longer holds keeps its id in the draft.
    RoutineEditorModel stale = editor(std::nullopt, RoutineDraft{u"C"_s, {u"t"_s}, u"f-gone"_s, false});
    // -1 means no entry matches, which keeps a vanished folder apart from index 0, a deliberate
    // choice of none.
    EXPECT_EQ(stale.folderIndex(), -1);
    EXPECT_EQ(stale.draft().actions().first().config.folderID, u"f-gone"_s);
}

TEST_F(RoutineRulesTest, AnEditRouteWhoseRoutineIsGoneOpensAnEmptyNewRoutine)
{
    RoutinesPaneModel pane;
    pane.setAppModel(&model);
    EXPECT_EQ(pane.route(), RoutinesPaneModel::Route::List);
    EXPECT_EQ(pane.editor(), nullptr);
    pane.showEdit(u"r-gone"_s);
    ASSERT_TRUE(pane.editor());
    EXPECT_EQ(pane.route(), RoutinesPaneModel::Route::Edit);
    EXPECT_EQ(pane.editor()->title(), u"Ny rutine"_s);
    EXPECT_EQ(pane.editor()->draft(), RoutineDraft{});
    // Created after showEdit, so the spy counts only the route change that back() causes.
    QSignalSpy routed(&pane, &RoutinesPaneModel::routeChanged);
    pane.editor()->back();
    EXPECT_EQ(pane.route(), RoutinesPaneModel::Route::List);
    EXPECT_EQ(routed.count(), 1);
}

TEST_F(RoutineRulesTest, PinsAtMostThreeAndCopiesThePinsIntoTheModel)
{
    RoutineListModel list(model);
    for (const QString& id : {u"a"_s, u"b"_s, u"c"_s})
        list.togglePin(id);
    EXPECT_FALSE(list.canPin());
    // With three pinned, a fourth is ignored: it neither replaces an older pin nor changes their
    // order.
    list.pin(u"d"_s);
    EXPECT_EQ(model.pinnedRoutineIDs(), (QStringList{u"a"_s, u"b"_s, u"c"_s}));
    list.togglePin(u"b"_s);
    EXPECT_TRUE(list.canPin());
    EXPECT_EQ(model.pinnedRoutineIDs(), (QStringList{u"a"_s, u"c"_s}));
    EXPECT_EQ(model.pinnedRoutinesStore()->pinnedIDs(), model.pinnedRoutineIDs());

    // Without an organisation there is no pin store, and nothing happens.
    model.setPinnedRoutinesStore(nullptr);
    list.togglePin(u"a"_s);
    // With a store this toggle would have released "a". The model keeps its last copy of the pins
    // even though the store is gone.
    EXPECT_EQ(model.pinnedRoutineIDs(), (QStringList{u"a"_s, u"c"_s}));
}
