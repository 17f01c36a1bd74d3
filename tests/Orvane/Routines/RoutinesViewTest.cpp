// The routines section and the routine menu in real windows over a signed-in
// application model: a routine made and edited with the mouse and the
// keyboard, pinned up to the limit, started from the menu and deleted, with
// everything checked at the back-end peer.
#include "Routines/RoutineEditorModel.h"
#include "Routines/RoutinesPaneModel.h"

#include "OrvaneAppCore/Application/AppViewModel.h"
#include "OrvaneAppCore/Stores/RoutinesStore.h"
#include "OrvaneDesktopPermissions/ScreenCaptureAPI.h"
#include "OrvaneRecordingCore/Coordinator/RecordingCoordinator.h"
#include "OrvaneDesign/Tokens/OrvaneColor.h"
#include "OrvaneDesign/Tokens/OrvaneSpacing.h"

#include "Orvane/Dictionary/ViewDriver.h"
#include "OrvaneAppCore/Application/AppModelRig.h"
#include "OrvaneAppCore/Session/SessionPeers.h"
#include "OrvaneRecordingCore/ToneCapture.h"
#include "support/AccessibilityBus.h"
#include "support/ViewShots.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QtQml/qqmlextensionplugin.h>

#include <gtest/gtest.h>

// A statically linked QML module is only available when its plugin class is referenced somewhere.
// This macro makes that reference; without it the imports in the QML sources below would not
// resolve.
Q_IMPORT_QML_PLUGIN(OrvaneDesignPlugin)
Q_IMPORT_QML_PLUGIN(Orvane_RoutinesPlugin)

using namespace orvane;
using namespace orvane::test;
using namespace std::chrono_literals;

namespace {

// Answers yes to both permission questions, so that starting a recording from the routine menu
// does not depend on what the desktop running the test would allow.
class ScreenCaptureGranted final : public ScreenCaptureAPI {
public:
    bool preflightAccess() const override { return true; }
    bool requestAccess() override { return true; }
};

// Category and description are QJsonValue and not QString because the service may send null: a
// default-constructed QJsonValue is written as JSON null, as for the category of t-2 and the
// description of t-3.
QJsonObject userTemplate(const QString& id, const QString& name, const QJsonValue& category, const QJsonValue& description)
{
    return QJsonObject{{u"id"_s, id},
                       {u"name"_s, name},
                       {u"category"_s, category},
                       {u"description"_s, description},
                       {u"is_favorite"_s, false},
                       {u"use_count"_s, 0}};
}

const QByteArray paneWindow = R"(
import QtQuick
import QtQuick.Window
import OrvaneDesign
import Orvane.Routines
Window {
    width: 900
    height: 700
    color: OrvaneColor.background
    RoutinesPane { objectName: "pane"; anchors.fill: parent }
}
)";

// The menu is the window's only item. The test fetches it as the first child of the content item,
// so an item declared before it would be taken for the menu.
const QByteArray menuWindow = R"(
import QtQuick
import QtQuick.Window
import OrvaneDesign
import Orvane.Routines
Window {
    width: 320
    height: 240
    color: OrvaneColor.background
    RoutineMenu { objectName: "menu"; x: 16; y: 16 }
}
)";

// The peers live for the whole suite and the rig for one test. What a test leaves at the back-end
// therefore outlives its rig, and the constructor has to clear it.
struct RoutinesViewTest : ::testing::Test {
    static void SetUpTestSuite() { s_peers = new SessionPeers(); }
    static void TearDownTestSuite()
    {
        delete s_peers;
        s_peers = nullptr;
    }

    // The member initialisers have run by now, so the rig exists, but the application is not
    // launched until signedIn(). Everything posted here is in place before the first request of
    // the model. The reset comes first, since the lists may still hold the routines of the test
    // before.
    RoutinesViewTest()
    {
        peers().server->controlPost(u"/__lists/reset"_s, QJsonDocument(QJsonObject{}));
        peers().setAccount(QJsonObject{
            {u"organisations"_s, QJsonArray{organisationJson(u"o-a"_s, u"Fjordkontoret"_s)}},
            {u"folders"_s, QJsonObject{{u"o-a"_s, QJsonArray{QJsonObject{{u"id"_s, u"f-1"_s}, {u"name"_s, u"Kunder"_s}},
                                                             QJsonObject{{u"id"_s, u"f-2"_s}, {u"name"_s, u"Intern"_s}}}}}}});
        // Between them the three templates cover the optional fields: t-1 has both category and
        // description, t-2 lacks the category and t-3 the description.
        peers().server->controlPost(
            u"/__lists"_s,
            QJsonDocument(QJsonObject{
                {u"org"_s, u"o-a"_s},
                {u"userTemplates"_s,
                 QJsonArray{userTemplate(u"t-1"_s, u"Ukemøte"_s, u"meeting"_s, u"Referat fra ukens møte"_s),
                            userTemplate(u"t-2"_s, u"Oppfølging"_s, QJsonValue(), u"E-post med neste steg til kunden"_s),
                            userTemplate(u"t-3"_s, u"Diktat"_s, u"dictation"_s, QJsonValue())}}}));
        // Goes into the rig's own defaults before the launch, under the same id, o-a, that the
        // account, the folders and the templates use.
        storeOrganisationID(OrvaneEnvironment::local, u"o-a"_s, rig.defaults);
    }

    static SessionPeers& peers() { return *s_peers; }

    // Signs in through the provider's pages; the organisation is ready.
    AppViewModel& signedIn()
    {
        // Starts from the rig's platform and replaces just the audio source and the screen
        // permission. The permission object is handed over by address and belongs to the fixture.
        AppViewModel::Platform platform = rig.platform();
        platform.captureProvider = captures;
        platform.screenCapture = &screen;
        AppViewModel& model = rig.launchSignedIn(std::move(platform));
        // Folders f-1 and f-2 arrive after the sign-in, so a count of 2 shows that the
        // organisation's data has loaded. A timeout is recorded as a failure, but the model is
        // returned all the same.
        EXPECT_TRUE(waitUntil([&] { return model.folders().size() == 2; }, 10s));
        return model;
    }

    // Reads what the back-end holds and not what the model believes. A missing key anywhere on the
    // path turns into an empty array, so an organisation without routines needs no special case.
    QJsonArray routinesAtPeer() const
    {
        return peers().server->controlGet(u"/__lists"_s).object()[u"orgs"_s][u"o-a"_s][u"routines"_s].toArray();
    }
    // Gives the first routine with exactly this name, or an empty object when there is none.
    // Callers use the empty object both to prove a deletion and to notice a missing id.
    QJsonObject routineAtPeer(const QString& name) const
    {
        for (const QJsonValue r : routinesAtPeer())
            if (r[u"name"_s].toString() == name)
                return r.toObject();
        return {};
    }

    static inline SessionPeers* s_peers = nullptr;
    // Calls peers() while the fixture is being constructed, which works because SetUpTestSuite has
    // run before the first fixture is made.
    AppModelRig rig{peerConfiguration(peers().api, peers().issuer(), SessionPeers::clientID, SessionPeers::orgID),
                    AppModelRig::Clocks::system};
    std::shared_ptr<ToneCaptureProvider> captures = std::make_shared<ToneCaptureProvider>();
    ScreenCaptureGranted screen;
};

// Keeps the order of the list. The comparison with the peer's array is order-sensitive, so the
// order in which templates were clicked is checked too.
QJsonArray actions(std::initializer_list<QJsonObject> list)
{
    QJsonArray array;
    for (const QJsonObject& o : list)
        array.append(o);
    return array;
}

// The JSON form in which the service is expected to store one generate step: template and folder
// sit inside config, beside the type.
QJsonObject generate(const QString& templateID, const QString& folderID)
{
    return QJsonObject{{u"type"_s, u"generate"_s},
                       {u"config"_s, QJsonObject{{u"template_id"_s, templateID}, {u"folder_id"_s, folderID}}}};
}

} // namespace

// A chosen template card carries the filled check mark in the accent
// colour; one not chosen shows nothing there, and its text takes the room.
TEST(RoutineTemplateCardView, OnlyAChosenCardShowsItsCheckMarkAndAHiddenMarkTakesNoRoom)
{
    ViewDriver view(R"(
import QtQuick
import QtQuick.Window
import OrvaneDesign
import Orvane.Routines
Window {
    width: 360
    height: 200
    color: OrvaneColor.background
    Column {
        x: 16; y: 16; width: 300; spacing: 8
        RoutineTemplateCard {
            objectName: "chosen"; width: parent.width; isSelected: true
            templateID: "t-1"; name: "Ukemøte"; description: "Referat fra ukens møte"; icon: null; category: null
        }
        RoutineTemplateCard {
            objectName: "other"; width: parent.width
            templateID: "t-2"; name: "Oppfølging"; description: "E-post med neste steg"; icon: null; category: null
        }
    }
}
)");
    // Both cards use the same object name for their mark, so the search starts at the named card
    // and not at the window. Null means that the card has no such mark.
    const auto mark = [&](const QString& card) {
        return ViewDriver::find(view.named(card), [](QQuickItem* item) { return item->objectName() == u"templateChosenMark"_s; });
    };
    // Finds the name by its text, within one card. A text that is not found gives -1, a width no
    // laid-out item has, instead of a null dereference.
    const auto nameWidth = [&](const QString& card, const QString& name) {
        QQuickItem* text = ViewDriver::find(view.named(card), [&](QQuickItem* item) { return item->property("text") == name; });
        return text ? text->width() : -1.0;
    };
    QQuickItem* shown = mark(u"chosen"_s);
    ASSERT_TRUE(shown);
    EXPECT_EQ(shown->property("name").toString(), u"checkmark.circle.fill"_s);
    EXPECT_EQ(shown->property("color").value<QColor>(), OrvaneColor::shared().accent());
    EXPECT_EQ(mark(u"other"_s), nullptr);
    // Both cards are as wide as the column, so their names may differ only by the mark and the gap
    // beside it. A mark 16 wide with a gap of 8 would leave the chosen card's name 24 narrower.
    EXPECT_EQ(nameWidth(u"other"_s, u"Oppfølging"_s) - nameWidth(u"chosen"_s, u"Ukemøte"_s),
              shown->width() + OrvaneSpacing::small);

    // Taking the choice away must give the room back. The layout settles some time after the
    // property changes, so both the mark's absence and the equal widths are waited for.
    view.named(u"chosen"_s)->setProperty("isSelected", false);
    EXPECT_TRUE(view.waitFor([&] { return mark(u"chosen"_s) == nullptr; }));
    EXPECT_TRUE(view.waitFor([&] { return nameWidth(u"chosen"_s, u"Ukemøte"_s) == nameWidth(u"other"_s, u"Oppfølging"_s); }));
}

// One long scenario in which each part builds on the one before: the routine made first is the one
// renamed, left unpinned by the limit and then started from the menu. Parts cannot be moved or run
// alone.
TEST_F(RoutinesViewTest, MakesEditsPinsStartsAndDeletesARoutineWithRealInput)
{
    AppViewModel& model = signedIn();
    ViewDriver view(paneWindow);
    QQuickItem* paneItem = view.named(u"pane"_s);
    ASSERT_TRUE(paneItem);
    auto* pane = paneItem->property("paneModel").value<RoutinesPaneModel*>();
    ASSERT_TRUE(pane);
    // The QML window creates the pane without an application model, so the test supplies the
    // signed-in one before it tells the pane that it has appeared.
    pane->setAppModel(&model);
    pane->appear();
    ASSERT_TRUE(view.waitShowing(u"Ingen rutiner ennå"_s));
    writeViewShots(view.window(), u"routines-empty"_s);

    // A new routine: name, two templates in the order clicked, a folder and
    // a local copy; the summary follows every change.
    view.click(view.named(u"newRoutine"_s));
    ASSERT_TRUE(view.waitShowing(u"Ny rutine"_s));
    QQuickItem* save = view.named(u"saveRoutine"_s);
    ASSERT_TRUE(save);
    EXPECT_FALSE(save->isEnabled());
    EXPECT_TRUE(view.showing(u"Lager et notat."_s));
    view.click(view.named(u"routineName"_s));
    view.type(u"Kundemøte"_s);
    // A name alone is not enough to save; the button is enabled further down, after templates have
    // been chosen as well.
    EXPECT_FALSE(save->isEnabled());
    // Clicked in the opposite order to the account's list, where Ukemøte is t-1 and Oppfølging
    // t-2. A summary or a saved routine that followed the list instead of the clicks would fail
    // below.
    view.click(u"Oppfølging"_s);
    view.click(u"Ukemøte"_s);
    ASSERT_TRUE(view.waitShowing(u"Lager et Oppfølging og et Ukemøte."_s));
    EXPECT_TRUE(view.showing(u"Møte"_s));
    EXPECT_TRUE(view.showing(u"E-post med neste steg til kunden"_s));
    view.click(view.named(u"folderPicker"_s));
    ASSERT_TRUE(view.waitShowing(u"Kunder"_s));
    view.click(u"Kunder"_s);
    ASSERT_TRUE(view.waitShowing(u"Lager et Oppfølging og et Ukemøte i mappa Kunder."_s));
    view.click(view.named(u"deliverLocal"_s));
    ASSERT_TRUE(view.waitShowing(u"Velg mappe på denne maskinen"_s));
    // The switch's visualPosition runs from 0 to 1 while its handle slides. Waiting for 1.0 keeps
    // a half-moved handle out of the picture taken below.
    ASSERT_TRUE(view.waitFor([&] { return view.named(u"deliverLocal"_s)->property("visualPosition").toReal() == 1.0; }));
    // The directory is given to the editor's model directly, so no folder dialog has to be
    // operated.
    pane->editor()->chooseDirectory(QUrl::fromLocalFile(rig.folder.filePath(u"notater"_s)));
    ASSERT_TRUE(view.waitShowing(rig.folder.filePath(u"notater"_s)));
    EXPECT_TRUE(view.showing(u"Lager et Oppfølging og et Ukemøte i mappa Kunder og lagrer en lokal kopi."_s));
    writeViewShots(view.window(), u"routine-editor"_s);
    ASSERT_TRUE(save->isEnabled());
    view.click(save);
    // Looked up again by name, because the editor goes away after saving and the pointer in save
    // may no longer be valid.
    ASSERT_TRUE(view.waitFor([&] { return view.named(u"saveRoutine"_s) == nullptr; }));
    ASSERT_TRUE(view.waitShowing(u"Festede rutiner blir hurtigknapper i panelet (maks 3)."_s));
    const QJsonObject made = routineAtPeer(u"Kundemøte"_s);
    // Each template becomes a generate step of its own, t-2 before t-1, both with folder f-1. The
    // local copy comes last with an empty config: the directory chosen on this machine is not sent
    // to the service.
    EXPECT_EQ(made[u"actions"_s].toArray(),
              actions({generate(u"t-2"_s, u"f-1"_s), generate(u"t-1"_s, u"f-1"_s),
                       QJsonObject{{u"type"_s, u"deliver_local"_s}, {u"config"_s, QJsonObject{}}}}));
    ASSERT_TRUE(view.waitShowing(u"Lager et Oppfølging og et Ukemøte i mappa Kunder og lagrer en lokal kopi."_s));

    // Editing: the row opens the editor with the routine's draft.
    view.click(u"Kundemøte"_s);
    ASSERT_TRUE(view.waitShowing(u"Rediger rutine"_s));
    view.click(view.named(u"routineName"_s));
    // Moves the cursor behind the existing name, so that the typing extends "Kundemøte" to
    // "Kundemøte i Bergen" wherever the click had placed it.
    view.key(Qt::Key_End);
    view.type(u" i Bergen"_s);
    // A click on a template already chosen takes it out again, which leaves Ukemøte alone in the
    // summary.
    view.click(u"Oppfølging"_s);
    ASSERT_TRUE(view.waitShowing(u"Lager et Ukemøte i mappa Kunder og lagrer en lokal kopi."_s));
    // A screen reader's press on a template card chooses it as a click does.
    const std::unique_ptr<AccessibilityBus> screenReader = AccessibilityBus::ofThisProcess();
    std::optional<AccessibilityBus::Node> card = screenReader->named(u"Oppfølging"_s, AccessibilityBus::pushButton);
    ASSERT_TRUE(card);
    EXPECT_TRUE(screenReader->doAction(*card));
    // A template chosen again joins at the end and does not get its old place back: Oppfølging was
    // first and is now second. The next press removes it once more.
    ASSERT_TRUE(view.waitShowing(u"Lager et Ukemøte og et Oppfølging i mappa Kunder og lagrer en lokal kopi."_s));
    EXPECT_TRUE(screenReader->doAction(*card));
    ASSERT_TRUE(view.waitShowing(u"Lager et Ukemøte i mappa Kunder og lagrer en lokal kopi."_s));
    view.click(view.named(u"saveRoutine"_s));
    ASSERT_TRUE(view.waitGone(u"Rediger rutine"_s));
    ASSERT_TRUE(view.waitShowing(u"Kundemøte i Bergen"_s));
    // Found under the new name, so a non-empty id also proves that the rename reached the
    // back-end.
    const QString routineID = routineAtPeer(u"Kundemøte i Bergen"_s)[u"id"_s].toString();
    ASSERT_FALSE(routineID.isEmpty());

    // Three more routines; three pins at most.
    for (const QString& name : {u"alfa"_s, u"Beta"_s, u"gamma"_s})
        runTask(model.routinesStore().create(name, {RoutineAction::generate(u"t-3"_s, std::nullopt)}));
    // These routines were created through the store and not in the pane, so their appearance shows
    // that the open list follows the store.
    ASSERT_TRUE(view.waitShowing(u"gamma"_s));
    for (const QString& name : {u"alfa"_s, u"Beta"_s, u"gamma"_s}) {
        SCOPED_TRACE(name.toStdString());
        // The pin button is looked for only after the pointer has moved onto the row, here to a
        // point just inside the routine's name.
        QTest::mouseMove(&view.window(), view.showing(name)->mapToScene({2, 2}).toPoint());
        ASSERT_TRUE(view.waitFor([&] { return view.named(u"pin-"_s + name) != nullptr; }));
        view.click(view.named(u"pin-"_s + name));
    }
    EXPECT_EQ(model.pinnedRoutineIDs().size(), 3);
    EXPECT_EQ(model.pinnedRoutinesStore()->pinnedIDs(), model.pinnedRoutineIDs());
    QTest::mouseMove(&view.window(), view.showing(u"Kundemøte i Bergen"_s)->mapToScene({2, 2}).toPoint());
    QQuickItem* fourth = nullptr;
    // The button is assigned inside the condition, so the item that ended the wait is the one
    // checked. It must exist yet be disabled, as three routines are pinned already.
    ASSERT_TRUE(view.waitFor([&] { return (fourth = view.named(u"pin-Kundemøte i Bergen"_s)) != nullptr; }));
    EXPECT_FALSE(fourth->isEnabled());
    writeViewShots(view.window(), u"routines-list"_s);

    // The routine menu offers the one routine not pinned and starts it.
    peers().server->controlPost(u"/__routines"_s,
                                QJsonDocument(QJsonObject{{u"routines"_s, QJsonArray{QJsonObject{{u"id"_s, routineID}}}}}));
    ViewDriver menu(menuWindow);
    // Hidden while it has no routines to offer.
    QQuickItem* menuItem = menu.window().contentItem()->childItems().value(0);
    ASSERT_TRUE(menuItem);
    EXPECT_FALSE(menuItem->isVisible());
    menuItem->setProperty("appModel", QVariant::fromValue(&model));
    ASSERT_TRUE(menu.waitShowing(u"Flere rutiner"_s));
    // A screen reader's press opens it as a click does; Escape closes it.
    const std::optional<AccessibilityBus::Node> more = screenReader->named(u"Flere rutiner"_s, AccessibilityBus::pushButton);
    ASSERT_TRUE(more);
    EXPECT_TRUE(screenReader->doAction(*more));
    ASSERT_TRUE(menu.waitShowing(u"Kundemøte i Bergen"_s));
    menu.key(Qt::Key_Escape);
    ASSERT_TRUE(menu.waitGone(u"Kundemøte i Bergen"_s));
    menu.click(menu.named(u"routineMenuButton"_s));
    ASSERT_TRUE(menu.waitShowing(u"Kundemøte i Bergen"_s));
    writeViewShots(menu.window(), u"routine-menu"_s, {ViewShotSize{u"small"_s, QSize(320, 240)}});
    // alfa is pinned and therefore not offered, which shows that the menu lists what the pins
    // leave over.
    EXPECT_FALSE(menu.showing(u"alfa"_s));
    menu.click(u"Kundemøte i Bergen"_s);
    ASSERT_TRUE(waitUntil([&] { return model.recording().hasActiveRecording(); }, 60s))
        << rig.logLines().join(u"\n"_s).toStdString();
    ASSERT_TRUE(waitUntil([&] { return model.pendingRecordingBanner().has_value(); }, 30s));
    // Kunder is the name of f-1, the folder in the routine's generate steps, so the banner shows
    // that the routine's own settings were used for the recording.
    EXPECT_EQ(model.pendingRecordingBanner(), PostRecordingBanner::routineDelivered(u"Kunder"_s));
    // The menu was opened twice but a routine picked once, so exactly one session may exist.
    EXPECT_EQ(peers().server->controlGet(u"/__sessions"_s).array().size(), 1);
    runTask(model.recording().stop(), 60s);

    // Deleting a pinned routine asks first and unpins it.
    view.click(u"alfa"_s, Qt::RightButton);
    // The context menu offers to unpin, which it can only do for a pinned routine; alfa is one of
    // the three.
    ASSERT_TRUE(view.waitShowing(u"Løsne fra panelet"_s));
    view.click(u"Slett"_s);
    ASSERT_TRUE(view.waitShowing(u"Slette rutinen?"_s));
    view.click(view.named(u"confirmDeleteRoutine"_s));
    ASSERT_TRUE(view.waitGone(u"alfa"_s));
    EXPECT_TRUE(routineAtPeer(u"alfa"_s).isEmpty());
    // Nothing unpinned alfa explicitly: the deletion alone must bring the pins from 3 down to 2.
    EXPECT_EQ(model.pinnedRoutineIDs().size(), 2);
}

TEST_F(RoutinesViewTest, LeavingAnUnsavedRoutineDiscardsItWithoutAsking)
{
    AppViewModel& model = signedIn();
    ViewDriver view(paneWindow);
    QQuickItem* paneItem = view.named(u"pane"_s);
    ASSERT_TRUE(paneItem);
    auto* pane = paneItem->property("paneModel").value<RoutinesPaneModel*>();
    ASSERT_TRUE(pane);
    pane->setAppModel(&model);
    pane->appear();
    ASSERT_TRUE(view.waitShowing(u"Ingen rutiner ennå"_s));

    // A name typed and a template chosen, then "Tilbake": the list at once,
    // no question, and nothing reaches the service.
    view.click(view.named(u"newRoutine"_s));
    ASSERT_TRUE(view.waitShowing(u"Ny rutine"_s));
    view.click(view.named(u"routineName"_s));
    view.type(u"Kundemøte"_s);
    ASSERT_TRUE(pane->editor());
    // Waits until the typed name has reached the editor's model. Going back earlier could leave an
    // empty draft, and the test would then prove nothing about discarding.
    ASSERT_TRUE(view.waitFor([&] { return pane->editor()->name() == u"Kundemøte"_s; }));
    view.click(view.named(u"backButton"_s));
    ASSERT_TRUE(view.waitShowing(u"Ingen rutiner ennå"_s));
    EXPECT_EQ(pane->route(), RoutinesPaneModel::Route::List);
    EXPECT_FALSE(pane->editor());
    // Asked at the back-end, since a draft saved by mistake might not yet show in the list.
    EXPECT_TRUE(routinesAtPeer().isEmpty());

    // A new editor starts from an empty draft.
    view.click(view.named(u"newRoutine"_s));
    ASSERT_TRUE(view.waitShowing(u"Ny rutine"_s));
    ASSERT_TRUE(pane->editor());
    EXPECT_EQ(pane->editor()->name(), QString());
}
