// The composition views in real windows over a signed-in application model:
// a recording composed from a template with every kind of field typed and
// picked, the notes of a recorded session generated over a double-click and
// a retry, and one more note added to a session from the sheet, everything
// checked at the back-end peer.
#include "Compose/AddNoteSheetModel.h"
#include "Compose/ComposeTranscriptSource.h"
#include "Compose/NewNotePaneModel.h"
#include "Compose/SessionComposeModel.h"
#include "NoteDetail/NoteDetailPane.h"

#include "OrvaneAppCore/Application/AppViewModel.h"
#include "OrvaneAppCore/Stores/TemplatesStore.h"
#include "OrvaneDesign/Tokens/OrvaneColor.h"
#include "OrvaneDesign/Tokens/OrvaneSpacing.h"
#include "OrvaneDesktopPermissions/ScreenCaptureAPI.h"
#include "OrvaneRecordingCore/Coordinator/RecordingCoordinator.h"

#include "Orvane/Dictionary/ViewDriver.h"
#include "Orvane/NoteDetail/NoteDetailRig.h"
#include "Orvane/Tray/StillWaves.h"
#include "OrvaneAppCore/Application/AppModelRig.h"
#include "OrvaneAppCore/Stores/TitleRestTimer.h"
#include "OrvanePlatform/ManualClock.h"
#include "OrvaneAppCore/Session/SessionPeers.h"
#include "OrvaneRecordingCore/ToneCapture.h"
#include "support/AccessibilityBus.h"
#include "support/ViewShots.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QSignalSpy>
#include <QtQml/qqmlextensionplugin.h>

#include <gtest/gtest.h>

#include <algorithm>

// Each import pulls the plugin of a statically linked QML module into this binary. Without them
// the linker may drop the plugins, and the import lines in the window sources below would then
// fail to resolve.
Q_IMPORT_QML_PLUGIN(OrvaneDesignPlugin)
Q_IMPORT_QML_PLUGIN(Orvane_TrayPlugin)
Q_IMPORT_QML_PLUGIN(Orvane_NoteDetailPlugin)
Q_IMPORT_QML_PLUGIN(Orvane_FormsPlugin)
Q_IMPORT_QML_PLUGIN(Orvane_ComposePlugin)

using namespace orvane;
using namespace orvane::test;
using namespace std::chrono_literals;

namespace {

// Both questions are answered with yes, so a recording started by a test does not depend on the
// capture permission of the machine it runs on. signedIn() hands this object to the application as
// its screen capture interface.
class ScreenCaptureGranted final : public ScreenCaptureAPI {
public:
    bool preflightAccess() const override { return true; }
    bool requestAccess() override { return true; }
};

// One field definition in the form the back-end sends it. Both flags are written out even when
// they are false.
QJsonObject field(const QString& type, const QString& label, bool optional = false, bool advanced = false)
{
    return QJsonObject{{u"type"_s, type}, {u"label"_s, label}, {u"optional"_s, optional}, {u"advanced"_s, advanced}};
}

// The meeting template's fields, in their schema order: every kind of
// field, an advanced one and an attachment.
const QList<std::pair<QString, QJsonObject>> meetingFields{
    {u"kunde"_s, field(u"string"_s, u"Kunde"_s)},
    {u"agenda"_s, field(u"text"_s, u"Agenda"_s)},
    {u"dato"_s, field(u"date"_s, u"Dato"_s)},
    {u"deltakere"_s, field(u"array"_s, u"Deltakere"_s)},
    {u"type"_s,
     [] {
         // field() takes no options, so the one select of the template gets them added here.
         QJsonObject kind = field(u"select"_s, u"Møtetype"_s);
         kind.insert(u"options"_s, QJsonArray{u"Intern"_s, u"Ekstern"_s});
         return kind;
     }()},
    {u"bakgrunn"_s, field(u"string"_s, u"Bakgrunn"_s, true, true)},
    {u"vedlegg"_s, field(u"file"_s, u"Agenda-dokument"_s, true)},
};

// Stands for the schema until the body is written out in order.
const QString schemaMark = u"@schema@"_s;

// The schema entry holds the mark rather than a schema. A body with this template in it has to
// pass through withOrderedSchema() before it is posted, or the peer would get the mark as a plain
// string.
QJsonObject meetingTemplate()
{
    return QJsonObject{{u"id"_s, u"t-1"_s},
                       {u"name"_s, u"Kundemøte"_s},
                       {u"category"_s, u"meeting"_s},
                       {u"description"_s, u"Referat med beslutninger og oppgaver"_s},
                       {u"is_favorite"_s, true},
                       {u"use_count"_s, 3},
                       {u"input_schema"_s, schemaMark}};
}

// A JSON object keeps its keys sorted; the schema goes out in its own order.
QByteArray withOrderedSchema(const QJsonDocument& document)
{
    // The schema is put together as text, field by field in the order of meetingFields. The keys
    // are written without escaping, so they must not hold quotes or backslashes.
    QByteArray schema = "{";
    for (const auto& [key, definition] : meetingFields) {
        // The text is one character long while it holds just the opening brace. The first field
        // therefore gets no comma in front of it, and each later one does.
        if (schema.size() > 1)
            schema += ',';
        schema += '"' + key.toUtf8() + "\":" + QJsonDocument(definition).toJson(QJsonDocument::Compact);
    }
    schema += '}';
    // The mark is replaced together with the quotes around it, so the JSON string turns into a
    // JSON object. Every occurrence is replaced, so no other text in the document may equal the
    // mark.
    QByteArray body = document.toJson(QJsonDocument::Compact);
    return body.replace('"' + schemaMark.toUtf8() + '"', schema);
}

// These templates carry no input schema, so choosing one adds nothing to the form. The category is
// a QJsonValue so that a null can be passed; "Oppfølging" uses that to end up under "Andre".
QJsonObject plainTemplate(const QString& id, const QString& name, const QJsonValue& category)
{
    return QJsonObject{{u"id"_s, id},
                       {u"name"_s, name},
                       {u"category"_s, category},
                       {u"is_favorite"_s, false},
                       {u"use_count"_s, 0},
                       {u"description"_s, u"Kort og konkret"_s}};
}

// What the template accepts is a list of kinds, or null when it names none. inCollection marks a
// template the user has already added.
QJsonObject libraryTemplate(const QString& id, const QString& name, const QJsonValue& category, const QJsonValue& accepted,
                            bool inCollection)
{
    return QJsonObject{{u"id"_s, id},
                       {u"name"_s, name},
                       {u"category"_s, category},
                       {u"description"_s, u"Publisert mal for "_s + name.toLower()},
                       {u"accepted_input_types"_s, accepted},
                       {u"is_in_collection"_s, inCollection}};
}

// The test finds the section by its object name, reads its pageModel property and gives that the
// application model. The window itself has nothing to set.
const QByteArray sectionWindow = R"(
import QtQuick
import QtQuick.Window
import OrvaneDesign
import Orvane.Compose
Window {
    width: 900
    height: 760
    color: OrvaneColor.background
    NewNoteSection { objectName: "section"; anchors.fill: parent }
}
)";

// The pane under its window's toolbar, as the hosts place them.
const QByteArray composeWindow = R"(
import QtQuick
import QtQuick.Window
import OrvaneDesign
import Orvane.Compose
import Orvane.NoteDetail
Window {
    id: window
    property SessionComposeModel compose: null
    property SessionDetailToolbarModel toolbar: null
    width: 900
    height: 760
    color: OrvaneColor.background
    Loader {
        id: bar
        anchors.top: parent.top
        anchors.right: parent.right
        anchors.rightMargin: OrvaneSpacing.medium
        height: item ? item.implicitHeight + 2 * OrvaneSpacing.small : 0
        active: window.toolbar !== null
        sourceComponent: SessionDetailToolbarContent {
            objectName: "detailToolbar"
            y: OrvaneSpacing.small
            toolbar: window.toolbar
        }
    }
    Loader {
        anchors.top: bar.bottom
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        active: window.compose !== null
        sourceComponent: SessionComposeDetail { compose: window.compose }
    }
}
)";

// The Loader stays inactive while the pane is null. Setting the property shows the detail, and
// setting it back to null takes the view down while the pane still exists.
const QByteArray noteDetailWindow = R"(
import QtQuick
import QtQuick.Window
import OrvaneDesign
import Orvane.NoteDetail
Window {
    id: window
    property NoteDetailPane pane: null
    width: 900
    height: 760
    color: OrvaneColor.background
    Loader {
        anchors.fill: parent
        active: window.pane !== null
        sourceComponent: NoteDetailPaneView { pane: window.pane }
    }
}
)";

// The sheet gets its application model and its session through the call to its show function, not
// through properties of the window.
const QByteArray sheetWindow = R"(
import QtQuick
import QtQuick.Window
import OrvaneDesign
import Orvane.Compose
Window {
    width: 700
    height: 640
    color: OrvaneColor.background
    AddNoteSheet { objectName: "sheet" }
}
)";

// The peers live as long as the suite, while the rig, the capture provider and the toolbar belong
// to one test. Whatever the peer holds can therefore outlast a test, which is why the constructor
// puts its lists back before it plants this test's own.
struct ComposeViewTest : ::testing::Test {
    // GoogleTest runs this pair once for each suite. ComposerShortcutTest inherits it, so its
    // cases get peers of their own after this suite's have been deleted.
    static void SetUpTestSuite() { s_peers = new SessionPeers(); }
    static void TearDownTestSuite()
    {
        delete s_peers;
        s_peers = nullptr;
    }

    ComposeViewTest()
    {
        // The reset has to come first; after the posts below it would take away what they planted.
        peers().server->controlPost(u"/__lists/reset"_s, QJsonDocument(QJsonObject{}));
        peers().setAccount(QJsonObject{
            {u"organisations"_s, QJsonArray{organisationJson(u"o-a"_s, u"Fjordkontoret"_s)}},
            {u"folders"_s, QJsonObject{{u"o-a"_s, QJsonArray{QJsonObject{{u"id"_s, u"f-1"_s}, {u"name"_s, u"Kunder"_s}}}}}}});
        // Later numbers rest on these lists. signedIn() waits for the three user templates. In the
        // library l-2 takes text only and l-3 is already in the collection. The routine points at
        // template t-1 and folder f-1, whose names, Kundemøte and Kunder, appear in the sentence
        // on its card.
        peers().server->controlPost(
            u"/__lists"_s,
            withOrderedSchema(QJsonDocument(QJsonObject{
                {u"org"_s, u"o-a"_s},
                {u"userTemplates"_s, QJsonArray{meetingTemplate(), plainTemplate(u"t-2"_s, u"Oppfølging"_s, QJsonValue()),
                                                plainTemplate(u"t-3"_s, u"Diktat"_s, u"dictation"_s)}},
                {u"library"_s,
                 QJsonArray{libraryTemplate(u"l-1"_s, u"Salgsmøte"_s, u"meeting"_s, QJsonArray{u"Audio"_s}, false),
                            libraryTemplate(u"l-2"_s, u"Kontraktsgjennomgang"_s, u"document"_s, QJsonArray{u"text"_s}, false),
                            libraryTemplate(u"l-3"_s, u"Kundemøte"_s, u"meeting"_s, QJsonValue(), true),
                            libraryTemplate(u"l-4"_s, u"Kundestøtte"_s, u"customer support"_s, QJsonValue(), false)}},
                {u"routines"_s,
                 QJsonArray{QJsonObject{
                     {u"id"_s, u"r-1"_s},
                     {u"name"_s, u"Ukentlig kundemøte"_s},
                     {u"actions"_s, QJsonArray{QJsonObject{{u"type"_s, u"generate"_s},
                                                           {u"config"_s, QJsonObject{{u"template_id"_s, u"t-1"_s},
                                                                                     {u"folder_id"_s, u"f-1"_s}}}}}}}}}})));
        // The organisation is stored before any test launches the application, so that it starts
        // in o-a, the one the lists above were planted for.
        storeOrganisationID(OrvaneEnvironment::local, u"o-a"_s, rig.defaults);
    }

    static SessionPeers& peers() { return *s_peers; }

    // Launches the application signed in and returns once its templates have arrived, so a test
    // can pick one straight away. A given clock replaces the rig's continuous clock; with null the
    // rig's own stays in place.
    AppViewModel& signedIn(Clock* continuousClock = nullptr)
    {
        AppViewModel::Platform platform = rig.platform();
        if (continuousClock)
            platform.continuousClock = continuousClock;
        // The provider is shared with the fixture, so a test can feed audio into the recording the
        // application has started.
        platform.captureProvider = captures;
        platform.screenCapture = &screen;
        AppViewModel& model = rig.launchSignedIn(std::move(platform));
        // A function that returns a value cannot use ASSERT, so a timeout here is recorded as a
        // failure while the test goes on.
        EXPECT_TRUE(waitUntil([&] { return model.templatesStore().userTemplates().size() == 3; }, 10s));
        return model;
    }

    // A recorded session with a transcribed input, as the lists know it.
    SessionListItem plantedSession(const QString& title, const QJsonObject& extra = {},
                                   const QJsonObject& input = {{u"status"_s, u"transcribed"_s}})
    {
        // The entries of extra are inserted after the title and the inputs, so one with the same
        // key replaces what was set here.
        QJsonObject body{{u"title"_s, title}, {u"inputs"_s, QJsonArray{input}}};
        for (auto it = extra.begin(); it != extra.end(); ++it)
            body.insert(it.key(), it.value());
        // The peer assigns the ids, and its answer names the session and its inputs. The list item
        // is built around those ids so that later requests from the application find the planted
        // data.
        const QJsonObject made = peers().server->controlPost(u"/__store/session"_s, QJsonDocument(body)).object();
        SessionListItem session;
        session.id = made[u"id"_s].toString();
        session.title = title;
        // The item says transcribed and waiting for a template whatever the input's status is.
        // Tests of failed, paused or live sources change the presentation on the copy they get
        // back; the status of the primary input does follow the planted one.
        session.status = SessionStatus::fromRawValue(u"transcribed"_s);
        session.presentation.state = PresentationState::chooseTemplate;
        SessionPrimaryInput primary;
        primary.id = made[u"inputs"_s].toArray().first().toString();
        primary.status = InputStatus::fromRawValue(input[u"status"_s].toString());
        // Origin and retryable are copied only when the input names them, so otherwise the item
        // keeps its defaults. An input planted without them thus differs from one planted with a
        // retryable of false.
        if (input.contains(u"origin"_s))
            primary.origin = input[u"origin"_s].toString();
        if (input.contains(u"retryable"_s))
            primary.retryable = input[u"retryable"_s].toBool();
        session.primaryInput = primary;
        return session;
    }

    // This application's own recording, as the notes list shows it.
    SessionListItem ownRecording(AppViewModel& model)
    {
        // This starts a real recording through the application and then builds the list item by
        // hand around the active session's id. If the start fails, the id is empty, and the
        // callers check for that before they go on.
        const RecordingActionOutcome outcome = runTask(model.startRecording(), 60s);
        EXPECT_EQ(outcome.kind, RecordingActionOutcome::Kind::ok) << outcome.reason.toStdString();
        SessionListItem session;
        session.id = model.recording().activeSessionID().value_or(QString());
        session.title = u"Kundemøte"_s;
        session.status = SessionStatus::fromRawValue(u"recording"_s);
        session.presentation.state = PresentationState::recording;
        return session;
    }

    // The pane in the window under the window's toolbar, which it takes.
    void show(ViewDriver& view, SessionComposeModel& compose)
    {
        // The pane gets its toolbar before the window gets the pane. Setting compose activates the
        // Loader, so the view is built over a model that is already connected. Calling this again
        // with another model swaps the pane in the same window.
        compose.setToolbar(&toolbar);
        view.window().setProperty("toolbar", QVariant::fromValue(&toolbar));
        view.window().setProperty("compose", QVariant::fromValue(&compose));
    }

    // A missing item and an empty text both give an empty string. That lets the waits poll a text
    // before its item has been created.
    static QString textOf(ViewDriver& view, const QString& name)
    {
        QQuickItem* item = view.named(name);
        return item ? item->property("text").toString() : QString();
    }

    // The live header above the pane in the window: its time follows the
    // captured audio, its pause and resume reach the coordinator, and its
    // stop ends the recording, after which the header is gone.
    void driveLiveHeader(ViewDriver& view, AppViewModel& model, const QString& shots)
    {
        // A failed ASSERT leaves this helper but not the test that called it. The failure is still
        // recorded, and the caller carries on with its last steps.
        ASSERT_TRUE(view.waitFor([&] { return view.named(u"recordingLiveHeader"_s) != nullptr; }));
        EXPECT_EQ(textOf(view, u"headerStatus"_s), u"Tar opp"_s);
        runTask(captures->last->feed(3), 30s);
        ASSERT_TRUE(view.waitFor([&] { return textOf(view, u"headerElapsed"_s) != u"00:00"_s; }))
            << textOf(view, u"headerElapsed"_s).toStdString();

        // One button does both jobs: it pauses, then reads "Fortsett" and resumes. The
        // coordinator's state is awaited before the texts, which tells a press that never arrived
        // apart from a header that did not follow.
        view.click(view.named(u"headerPause"_s));
        ASSERT_TRUE(view.waitFor([&] { return model.recording().isPaused(); }));
        ASSERT_TRUE(view.waitFor([&] { return textOf(view, u"headerPause"_s) == u"Fortsett"_s; }));
        EXPECT_EQ(textOf(view, u"headerStatus"_s), u"Pauset"_s);
        holdWaves(view.window());
        writeViewShots(view.window(), shots + u"-paused"_s, liveHeaderSizes);
        view.click(view.named(u"headerPause"_s));
        ASSERT_TRUE(view.waitFor([&] { return !model.recording().isPaused(); }));
        ASSERT_TRUE(view.waitFor([&] { return textOf(view, u"headerStatus"_s) == u"Tar opp"_s; }));
        writeViewShots(view.window(), shots, liveHeaderSizes);
        for (const ViewShotSize& size : liveHeaderSizes) {
            SCOPED_TRACE(size.name.toStdString());
            // Items are laid out some time after a resize, so the check is polled at each size
            // instead of being made once.
            view.window().resize(size.size);
            EXPECT_TRUE(view.waitFor([&] { return liveHeaderCommandsWhole(view); }));
        }

        view.click(view.named(u"headerStop"_s));
        // The stop is given a minute, since it has to finish the recording before the coordinator
        // has no active one.
        ASSERT_TRUE(view.waitFor([&] { return !model.recording().hasActiveRecording(); }, 60000));
        EXPECT_TRUE(view.waitFor([&] { return view.named(u"recordingLiveHeader"_s) == nullptr; }));
        // What the pane says right after the stop reads whole too.
        writeViewShots(view.window(), shots + u"-stopped"_s, liveHeaderSizes);
    }

    // The pane alone at the small and large sizes, as wide as the main
    // window's default size leaves it, and as narrow as a 1280 wide main
    // window leaves it beside an open transcript.
    inline static const QList<ViewShotSize> liveHeaderSizes{{u"small"_s, QSize(680, 440)},
                                                            largeWindow,
                                                            {u"default-window"_s, QSize(440, 440)},
                                                            {u"beside-transcript"_s, QSize(408, 440)}};

    // Each command of the live header at its whole width, inside the header.
    static bool liveHeaderCommandsWhole(ViewDriver& view)
    {
        // A missing header or command counts as not whole, so the function can be polled while the
        // view is still being built.
        QQuickItem* header = view.named(u"recordingLiveHeader"_s);
        if (!header)
            return false;
        for (const QString& name : {u"headerPause"_s, u"headerStop"_s, u"headerDiscard"_s}) {
            QQuickItem* command = view.named(name);
            // An item narrower than its implicit width has less room than its content asks for, so
            // its label would be cut or squeezed.
            if (!command || command->width() < command->implicitWidth())
                return false;
            // The box is measured in the header's own coordinates. In a header 408 wide, a command
            // that starts at 390 and is 60 wide ends at 450 and fails, even at its full width.
            const QRectF box = command->mapRectToItem(header, QRectF(0, 0, command->width(), command->height()));
            if (box.left() < 0 || box.right() > header->width() || box.bottom() > header->height())
                return false;
        }
        return true;
    }

    // Asks the peer anew at each call, so it shows what the back-end holds and not what the
    // application believes. An unknown id gives an empty object, whose status reads as an empty
    // string and so matches no expected one.
    QJsonObject storedInput(const QString& inputID) const
    {
        for (const QJsonValue input : peers().server->controlGet(u"/__store"_s).object()[u"inputs"_s].toArray()) {
            if (input[u"id"_s].toString() == inputID)
                return input.toObject();
        }
        return {};
    }

    // The peer's record for one session maps template ids to a number of attaches, as in {"t-1":
    // 1}. A session without any gives an empty object. Comparing the whole object catches both a
    // second attach and a wrong template.
    QJsonObject attaches(const QString& sessionID) const
    {
        return peers().server->controlGet(u"/__attaches"_s).object()[sessionID].toObject();
    }

    // A press of the left button twice in quick succession, as a double-click.
    static void doubleClick(ViewDriver& view, QQuickItem* item)
    {
        ASSERT_TRUE(item);
        // Pending layout has to finish before the centre is computed, or the presses could land
        // where the item used to be.
        view.settle();
        const QPoint centre = item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint();
        QTest::mouseMove(&view.window(), centre);
        // No wait stands between the two calls, so the second press meets whatever state the first
        // one has left at that moment.
        QTest::mouseClick(&view.window(), Qt::LeftButton, Qt::NoModifier, centre);
        QTest::mouseDClick(&view.window(), Qt::LeftButton, Qt::NoModifier, centre);
    }

    // Scrolls every scroll area around the item until it is in view.
    static void reveal(ViewDriver& view, QQuickItem* item)
    {
        // The walk goes from the item outwards, so an inner scroll area is moved before the one
        // around it, and the outer one is measured with the item in its new place.
        for (QQuickItem* area = item->parentItem(); area; area = area->parentItem()) {
            // The C++ class behind Flickable is private, so it is recognised by name. inherits()
            // also accepts its subclasses, such as a ListView.
            if (!area->inherits("QQuickFlickable"))
                continue;
            auto* content = area->property("contentItem").value<QQuickItem*>();
            // The position is taken inside the scrolled content, so it does not change as the area
            // scrolls.
            const qreal top = item->mapToItem(content, QPointF(0, 0)).y();
            // This is the furthest the area can scroll. It is 0 when the content is no taller than
            // the area.
            const qreal most = std::max<qreal>(0, area->property("contentHeight").toReal() - area->height());
            // An item that is wholly in view is left alone; otherwise it is placed 40 below the
            // upper edge, as far as the ends allow. In an area 400 high with content of 1000, an
            // item at 700 that is 30 high ends at 730, past 400. Its target of 660 is cut to the
            // limit of 600, which puts the item 100 below the edge.
            if (top < area->property("contentY").toReal() ||
                top + item->height() > area->property("contentY").toReal() + area->height())
                area->setProperty("contentY", std::clamp<qreal>(top - 40, 0, most));
        }
        view.settle();
    }

    // Opens the box, waits for its list and clicks the option by its text. The wait at the end
    // matters: the caller goes on only when the box shows the choice, not merely after the click.
    static void choose(ViewDriver& view, const QString& key, const QString& option)
    {
        QQuickItem* box = view.named(u"field:"_s + key);
        ASSERT_TRUE(box) << key.toStdString();
        reveal(view, box);
        view.click(box);
        ASSERT_TRUE(view.waitShowing(option));
        view.click(option);
        ASSERT_TRUE(view.waitFor([&] { return box->property("currentText").toString() == option; }));
    }

    // Types into the field with that key, replacing what it shows.
    static void fill(ViewDriver& view, const QString& key, const QString& text)
    {
        QQuickItem* input = view.named(u"field:"_s + key);
        ASSERT_TRUE(input) << key.toStdString();
        // A token field takes typing in its own text input.
        if (QQuickItem* tokens = ViewDriver::find(input, [](QQuickItem* i) { return i->objectName() == u"tokenInput"_s; }))
            input = tokens;
        // The text input is scrolled into view, not the field around it, because that is the item
        // clicked next.
        reveal(view, input);
        view.click(input);
        view.key(Qt::Key_A, Qt::ControlModifier);
        // The entry is left as typed, with the focus still in the field. A day, or a last name
        // without a comma after it, is not settled yet at this point. Most callers press Tab for
        // that, while the Ctrl+R test depends on its being left open.
        view.type(text);
    }

    static inline SessionPeers* s_peers = nullptr;
    // Members are initialised before the constructor's body and this one reads peers(), so the
    // suite's peers must exist before a fixture is made. SetUpTestSuite sees to that.
    AppModelRig rig{peerConfiguration(peers().api, peers().issuer(), SessionPeers::clientID, SessionPeers::orgID),
                    AppModelRig::Clocks::system};
    std::shared_ptr<ToneCaptureProvider> captures = std::make_shared<ToneCaptureProvider>();
    ScreenCaptureGranted screen;
    SessionDetailToolbarModel toolbar;
};

} // namespace

TEST_F(ComposeViewTest, ComposesARecordingFromEveryFieldKindWithRealInput)
{
    AppViewModel& model = signedIn();
    ViewDriver view(sectionWindow);
    QQuickItem* section = view.named(u"section"_s);
    ASSERT_TRUE(section);
    // The section makes its own page model. The test takes it from there and hands it the
    // application, from which the gallery is then filled.
    auto* page = section->property("pageModel").value<NewNotePaneModel*>();
    ASSERT_TRUE(page);
    page->setAppModel(&model);

    // The gallery: the favourite first and again in its category, then the
    // categories, then "Andre"; the routine as a quick card.
    ASSERT_TRUE(view.waitShowing(u"Favoritter"_s));
    EXPECT_TRUE(view.showing(u"Møte"_s));
    EXPECT_TRUE(view.showing(u"Diktering"_s));
    EXPECT_TRUE(view.showing(u"Andre"_s));
    ASSERT_TRUE(view.waitShowing(u"Ukentlig kundemøte"_s));
    EXPECT_TRUE(view.showing(u"Lager et Kundemøte i mappa Kunder."_s));
    writeViewShots(view.window(), u"new-note-page"_s, {smallWindow, largeWindow}, TextLayoutCheck::on);
    {
        // Too narrow for the header to hold them, the commands stand in a
        // bar under it, inside the page's margins.
        const QSize wide = view.window().size();
        // At 420 the commands no longer fit beside the title. The comparison with the divider
        // shows where they went: below it when narrow, above it again when wide.
        view.window().resize(420, wide.height());
        QQuickItem* picker = view.named(u"segmentPicker"_s);
        QQuickItem* divider = view.named(u"pageDivider"_s);
        ASSERT_TRUE(picker && divider);
        const auto top = [](QQuickItem* item) { return item->mapToScene({0, 0}); };
        ASSERT_TRUE(view.waitFor([&] { return top(picker).y() > top(divider).y(); }));
        // The margins are lower limits, so a layout with more room still passes.
        EXPECT_GE(top(picker).x() - top(section).x(), OrvaneSpacing::medium);
        EXPECT_GE(top(picker).y(), top(divider).y() + divider->height() + OrvaneSpacing::small);
        // The old width is restored and awaited, which shows that the change works both ways and
        // gives the clicks below the layout they started from.
        view.window().resize(wide);
        ASSERT_TRUE(view.waitFor([&] { return top(picker).y() < top(divider).y(); }));
    }

    // The library: a text-only template cannot be added, one already in
    // the collection says so; adding one reaches the peer.
    view.click(view.named(u"segment:Bibliotek"_s));
    // The library names its categories as the chooser does: "customer support" from the peer reads
    // "Customer Support".
    ASSERT_TRUE(view.waitShowing(u"Salgsmøte"_s));
    EXPECT_TRUE(view.showing(u"Customer Support"_s));
    EXPECT_TRUE(view.showing(u"Krever tekst, ikke opptak"_s));
    // The whole card is dimmed, the line that says why with the rest.
    const auto shownOpacity = [&](const QString& name) {
        // Qt Quick multiplies an item's opacity with that of all its ancestors when drawing.
        // Reading the item's own value alone would give 1 for a line dimmed by the card around it.
        qreal opacity = 1;
        for (QQuickItem* item = view.named(name); item; item = item->parentItem())
            opacity *= item->opacity();
        return opacity;
    };
    EXPECT_DOUBLE_EQ(view.named(u"library:Kontraktsgjennomgang"_s)->opacity(), 0.4);
    // Equal products mean that the line adds no dimming of its own. If it were dimmed a second
    // time, it would be drawn at 0.4 * 0.4 = 0.16 and be hard to read.
    EXPECT_DOUBLE_EQ(shownOpacity(u"needsText"_s), shownOpacity(u"library:Kontraktsgjennomgang"_s));
    EXPECT_DOUBLE_EQ(view.named(u"library:Salgsmøte"_s)->opacity(), 1.0);
    EXPECT_TRUE(view.showing(u"Lagt til"_s));
    EXPECT_FALSE(view.named(u"add:Kontraktsgjennomgang"_s)->isEnabled());
    writeViewShots(view.window(), u"template-library"_s);
    view.click(view.named(u"add:Salgsmøte"_s));
    // The fourth template appears in the store of the user's own templates, so the addition has
    // gone to the peer and come back.
    ASSERT_TRUE(view.waitFor([&] { return model.templatesStore().userTemplates().size() == 4; }));
    view.click(view.named(u"segment:Mine maler"_s));

    // Picking the template opens the composer with it chosen.
    view.click(view.named(u"template:Kundemøte"_s));
    ASSERT_TRUE(view.waitShowing(u"Notattype"_s));
    ASSERT_TRUE(view.waitShowing(u"Detaljer"_s));
    QQuickItem* start = view.named(u"startRecording"_s);
    ASSERT_TRUE(start);
    // Four required fields are still open: kunde, agenda, deltakere and type. The fields bakgrunn
    // and vedlegg are optional and are not counted.
    EXPECT_FALSE(start->isEnabled());
    // The required date shows today and counts as filled without a visit.
    EXPECT_TRUE(view.showing(u"4 påkrevde felter gjenstår"_s));
    EXPECT_EQ(view.named(u"field:dato"_s)->property("text").toString(), QDate::currentDate().toString(u"dd.MM.yyyy"));
    // The form follows the template's schema order, the advanced field last.
    ASSERT_TRUE(page->composer());
    // The schema has seven fields but the form six rows, because the file field vedlegg gets none.
    QStringList order;
    for (const SchemaFieldEntry& row : page->composer()->form()->rows())
        order.append(row.key);
    EXPECT_EQ(order, (QStringList{u"kunde"_s, u"agenda"_s, u"dato"_s, u"deltakere"_s, u"type"_s, u"bakgrunn"_s}));
    const QQuickItem* customer = view.named(u"field:kunde"_s);
    const QQuickItem* agenda = view.named(u"field:agenda"_s);
    ASSERT_TRUE(customer && agenda);
    // The model's order could be right while the page draws it otherwise, so the places on screen
    // are compared too.
    EXPECT_LT(customer->mapToScene({0, 0}).y(), agenda->mapToScene({0, 0}).y());
    writeViewShots(view.window(), u"composer"_s, {smallWindow, largeWindow}, TextLayoutCheck::on);

    view.click(view.named(u"composerTitle"_s));
    view.type(u"Tilbud til Fjordkraft"_s);
    fill(view, u"kunde"_s, u"Fjordkraft"_s);
    // Only blanks fill nothing.
    fill(view, u"agenda"_s, u"   "_s);
    // The customer brings the count from four to three. The agenda of three blanks changes
    // nothing, so a value in the form is not the same as a filled field.
    EXPECT_TRUE(view.showing(u"3 påkrevde felter gjenstår"_s));
    fill(view, u"agenda"_s, u"Pris og leveranse"_s);
    // A typed day is settled when the field is left, which the Tab after it does. The field then
    // shows the day in its own form, and that text is awaited further down.
    fill(view, u"dato"_s, u"29.03.2026"_s);
    view.key(Qt::Key_Tab);
    // The comma after each name closes it as an entry of its own, so both Kari and Ola are in the
    // list before the focus moves on.
    fill(view, u"deltakere"_s, u"Kari,Ola,"_s);
    view.key(Qt::Key_Tab);
    choose(view, u"type"_s, u"Ekstern"_s);
    ASSERT_TRUE(view.waitShowing(u"29.03.2026"_s));
    reveal(view, view.named(u"moreContext"_s));
    // The advanced field lies in this section, so it is opened before bakgrunn is filled.
    view.click(view.named(u"moreContext"_s));
    fill(view, u"bakgrunn"_s, u"Fornyelse"_s);
    ASSERT_TRUE(view.waitGone(u"1 påkrevd felt gjenstår"_s));
    ASSERT_TRUE(view.waitFor([&] { return start->isEnabled(); }));
    writeViewShots(view.window(), u"schema-form"_s);

    // A double-click starts one recording with one attach of the template.
    doubleClick(view, start);
    ASSERT_TRUE(waitUntil([&] { return model.recording().hasActiveRecording(); }, 60s))
        << rig.logLines().join(u"\n"_s).toStdString();
    // Exactly one session at the peer shows that the second press of the double-click did not
    // start another.
    const QJsonArray sessions = peers().server->controlGet(u"/__sessions"_s).array();
    ASSERT_EQ(sessions.size(), 1);
    const QJsonObject made = sessions.first().toObject();
    EXPECT_EQ(made[u"title"_s].toString(), u"Tilbud til Fjordkraft"_s);
    // QJsonObject sorts its keys, so this compares names and values but no order. The day travels
    // in ISO form and the names as an array.
    EXPECT_EQ(made[u"fields"_s].toObject(), (QJsonObject{{u"kunde"_s, u"Fjordkraft"_s},
                                                         {u"agenda"_s, u"Pris og leveranse"_s},
                                                         {u"dato"_s, u"2026-03-29"_s},
                                                         {u"deltakere"_s, QJsonArray{u"Kari"_s, u"Ola"_s}},
                                                         {u"type"_s, u"Ekstern"_s},
                                                         {u"bakgrunn"_s, u"Fornyelse"_s}}));
    // The fields arrive in the schema's order, not sorted by key.
    EXPECT_EQ(made[u"field_order"_s].toArray(),
              (QJsonArray{u"kunde"_s, u"agenda"_s, u"dato"_s, u"deltakere"_s, u"type"_s, u"bakgrunn"_s}))
        << QJsonDocument(made).toJson(QJsonDocument::Compact).toStdString();
    EXPECT_EQ(attaches(made[u"id"_s].toString()), (QJsonObject{{u"t-1"_s, 1}}));

    // The composer hands over to the notes list; the page comes back.
    ASSERT_TRUE(view.waitShowing(u"Favoritter"_s));
    EXPECT_EQ(model.mainWindowSection(), MainSidebarItem::notes);
    EXPECT_FALSE(model.composerTemplate().has_value());
    // The recording is stopped before the test ends, so the application is not torn down with one
    // still running.
    runTask(model.recording().stop(), 60s);
}

// The field typed last still holds its entry when Ctrl+R is pressed: the
// list's last name has no comma after it, the day no Return. Each case
// starts its own recording, so each has an application of its own.
struct TypedLast {
    // The name becomes part of the test's name and is also what a failure prints for the case.
    const char* name;
    QString key;
    QString text;
    // These are the values that must reach the peer, and not the whole form: the customer, the
    // agenda and the type are typed too but are not listed here.
    QJsonObject fields;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// TypedLast. Without it a failure would print the raw bytes of the struct.
void PrintTo(const TypedLast& last, std::ostream* out)
{
    *out << last.name;
}

struct ComposerShortcutTest : ComposeViewTest, ::testing::WithParamInterface<TypedLast> {};

TEST_P(ComposerShortcutTest, CtrlRStartsWithTheValueStillBeingTyped)
{
    const TypedLast& last = GetParam();
    AppViewModel& model = signedIn();
    ViewDriver view(sectionWindow);
    auto* page = view.named(u"section"_s)->property("pageModel").value<NewNotePaneModel*>();
    ASSERT_TRUE(page);
    page->setAppModel(&model);
    ASSERT_TRUE(view.waitShowing(u"Favoritter"_s));
    view.click(view.named(u"template:Kundemøte"_s));
    ASSERT_TRUE(view.waitShowing(u"Notattype"_s));
    fill(view, u"kunde"_s, u"Fjordkraft"_s);
    fill(view, u"agenda"_s, u"Pris"_s);
    choose(view, u"type"_s, u"Intern"_s);
    // Of the list and the day, the one not under test is completed first, since the recording
    // needs every required field. The day is settled with Tab and the list with the comma after
    // Per.
    if (last.key != u"dato"_s) {
        fill(view, u"dato"_s, u"29.03.2026"_s);
        view.key(Qt::Key_Tab);
    } else {
        fill(view, u"deltakere"_s, u"Per,"_s);
    }
    // This entry stays open. If Ctrl+R did not settle it, the list would lack Ola, who has no
    // comma after his name, and the day would still be today's instead of 30.04.2026.
    fill(view, last.key, last.text);
    view.key(Qt::Key_R, Qt::ControlModifier);

    ASSERT_TRUE(waitUntil([&] { return model.recording().hasActiveRecording(); }, 60s))
        << rig.logLines().join(u"\n"_s).toStdString();
    // The session is looked up by the id the application reports, so the check holds even if the
    // peer lists others.
    const QString started = model.recording().activeSessionID().value_or(QString());
    QJsonObject sent;
    for (const QJsonValue s : peers().server->controlGet(u"/__sessions"_s).array())
        if (s[u"id"_s].toString() == started)
            sent = s[u"fields"_s].toObject();
    // If the session was not found, sent stays empty and each of these comparisons fails, so a
    // missing session cannot pass unnoticed.
    for (auto it = last.fields.begin(); it != last.fields.end(); ++it)
        EXPECT_EQ(sent[it.key()], it.value()) << it.key().toStdString();
    runTask(model.recording().stop(), 60s);
}

// The last argument turns each case's name into the end of its test name. GoogleTest wants these
// unique and made of letters, digits and underscores, so a new case must not have a name with
// spaces.
INSTANTIATE_TEST_SUITE_P(
    Fields, ComposerShortcutTest,
    ::testing::Values(TypedLast{"list", u"deltakere"_s, u"Kari,Ola"_s,
                                QJsonObject{{u"dato"_s, u"2026-03-29"_s}, {u"deltakere"_s, QJsonArray{u"Kari"_s, u"Ola"_s}}}},
                      TypedLast{"date", u"dato"_s, u"30.04.2026"_s,
                                QJsonObject{{u"dato"_s, u"2026-04-30"_s}, {u"deltakere"_s, QJsonArray{u"Per"_s}}}}),
    [](const ::testing::TestParamInfo<TypedLast>& info) { return std::string(info.param.name); });

TEST_F(ComposeViewTest, GeneratesEachChosenTemplateOnceOverADoubleClickAndARetry)
{
    AppViewModel& model = signedIn();
    const SessionListItem session = plantedSession(
        u"Planlegging"_s, {},
        QJsonObject{{u"status"_s, u"transcribed"_s},
                    {u"transcript"_s, QJsonArray{QJsonObject{{u"id"_s, u"s-1"_s},
                                                             {u"text"_s, u"Vi går gjennom budsjettet for neste år."_s},
                                                             {u"speaker"_s, u"Kari"_s}}}}});
    SessionComposeModel compose(model, session);
    // The signal stands for the whole set of notes. It must stay silent after the half-finished
    // first try and come once after the retry.
    QSignalSpy generated(&compose, &SessionComposeModel::generated);
    ViewDriver view(composeWindow);
    show(view, compose);
    ASSERT_TRUE(view.waitShowing(u"Notattype"_s));
    QQuickItem* generate = view.named(u"generate"_s);
    ASSERT_TRUE(generate);
    // No template is chosen yet, so there is nothing to generate.
    EXPECT_FALSE(generate->isEnabled());

    // The transcript opens beside the pane and closes again; its speaker
    // is named as beside a note, by the order speakers first speak in.
    view.click(view.named(u"transcriptToggle"_s));
    ASSERT_TRUE(view.waitShowing(u"Vi går gjennom budsjettet for neste år."_s));
    // The planted segment names its speaker Kari, yet the transcript shows "Taler A": the label
    // comes from the order of speaking and not from the stored name.
    EXPECT_TRUE(view.showing(u"Taler A"_s));
    writeViewShots(view.window(), u"compose-transcript"_s);
    view.click(view.named(u"transcriptToggle"_s));
    ASSERT_TRUE(view.waitGone(u"Vi går gjennom budsjettet for neste år."_s));

    // Oppfølging has no schema of its own, so all the fields that appear come from Kundemøte.
    view.click(view.named(u"choose:Oppfølging"_s));
    view.click(view.named(u"choose:Kundemøte"_s));
    ASSERT_TRUE(view.waitShowing(u"2 notater"_s));
    // The date field starts at today; the optional attachment is offered in web.
    EXPECT_TRUE(view.showing(u"Vedlegg legges til i web"_s));
    EXPECT_TRUE(view.showing(u"4 påkrevde felter gjenstår"_s));
    fill(view, u"kunde"_s, u"Fjordkraft"_s);
    fill(view, u"agenda"_s, u"Budsjett"_s);
    fill(view, u"deltakere"_s, u"Kari,"_s);
    view.key(Qt::Key_Tab);
    choose(view, u"type"_s, u"Intern"_s);
    ASSERT_TRUE(view.waitFor([&] { return generate->isEnabled(); }));
    writeViewShots(view.window(), u"template-chooser"_s);

    // The second of the two attaches fails: the first stays attached.
    peers().server->controlPost(u"/__fail"_s, QJsonDocument(QJsonObject{{u"method"_s, u"POST"_s},
                                                                        {u"path"_s, u"^/api/sessions/[^/]+/notes$"_s},
                                                                        {u"after"_s, 1},
                                                                        {u"status"_s, 500},
                                                                        {u"detail"_s, u"Malen kunne ikke legges til"_s}}));
    // The peer lets one matching request through and answers the next with a 500, so this press
    // ends with one note attached and one missing.
    doubleClick(view, generate);
    ASSERT_TRUE(view.waitShowing(u"Malen kunne ikke legges til"_s));
    // t-1 was attached first although Oppfølging, which is t-2, was picked first. The double-click
    // did not attach it a second time either.
    EXPECT_EQ(attaches(session.id), (QJsonObject{{u"t-1"_s, 1}}));
    EXPECT_TRUE(generated.isEmpty());
    writeViewShots(view.window(), u"compose-pane"_s);

    // The retry, a double-click again, asks only for the missing note.
    ASSERT_TRUE(view.waitFor([&] { return generate->isEnabled(); }));
    doubleClick(view, generate);
    ASSERT_TRUE(view.waitFor([&] { return generated.size() == 1; }));
    ASSERT_TRUE(view.waitGone(u"Malen kunne ikke legges til"_s));
    // The count for t-1 is still 1, so the retry left out the note that was already there.
    EXPECT_EQ(attaches(session.id), (QJsonObject{{u"t-1"_s, 1}, {u"t-2"_s, 1}}));
    // The field values are stored on the session itself and not only sent along with the notes, so
    // they are looked up there.
    const QJsonObject stored = peers().server->controlGet(u"/__store"_s).object();
    for (const QJsonValue s : stored[u"sessions"_s].toArray()) {
        if (s[u"id"_s].toString() == session.id) {
            EXPECT_EQ(s[u"fields"_s][u"kunde"_s].toString(), u"Fjordkraft"_s);
        }
    }
}

TEST_F(ComposeViewTest, AddsANoteFromTheSheetThatAppearsWhenThePeerFinishesIt)
{
    AppViewModel& model = signedIn();
    // The session already has a note from t-2 and a stored customer. The first must not appear
    // among the attaches counted later, and the second has to turn up in the form.
    const SessionListItem session =
        plantedSession(u"Styremøte"_s, QJsonObject{{u"fields"_s, QJsonObject{{u"kunde"_s, u"Fjordkraft"_s}}},
                                                   {u"notes"_s, QJsonArray{QJsonObject{{u"user_template_id"_s, u"t-2"_s},
                                                                                       {u"draft_content"_s, u"# Første"_s}}}}});
    ViewDriver view(sheetWindow);
    QObject* sheet = view.window().findChild<QObject*>(u"sheet"_s);
    ASSERT_TRUE(sheet);
    auto* sheetModel = sheet->property("sheet").value<AddNoteSheetModel*>();
    ASSERT_TRUE(sheetModel);
    QSignalSpy added(sheetModel, &AddNoteSheetModel::added);
    // The parameters of a QML function without declared types are QVariants, so both arguments are
    // wrapped in one; otherwise the call by name would not find the function.
    QMetaObject::invokeMethod(sheet, "show", Q_ARG(QVariant, QVariant::fromValue(&model)), Q_ARG(QVariant, session.id));
    ASSERT_TRUE(view.waitShowing(u"Nytt notat fra mal"_s));
    QQuickItem* add = view.named(u"sheetAdd"_s);
    ASSERT_TRUE(add);
    EXPECT_FALSE(add->isEnabled());

    // The session's stored customer and today's date fill the form.
    view.click(view.named(u"sheetTemplate:Kundemøte"_s));
    // Three fields remain rather than four, because the session already provides the customer.
    ASSERT_TRUE(view.waitShowing(u"3 påkrevde felter gjenstår"_s));
    ASSERT_TRUE(view.waitFor([&] { return view.named(u"field:kunde"_s)->property("text").toString() == u"Fjordkraft"_s; }));
    fill(view, u"agenda"_s, u"Årsregnskap"_s);
    fill(view, u"deltakere"_s, u"Styret,"_s);
    view.key(Qt::Key_Tab);
    choose(view, u"type"_s, u"Intern"_s);
    ASSERT_TRUE(view.waitFor([&] { return add->isEnabled(); }))
        << sheetModel->remainingText().toStdString() << " "
        << QStringList(sheetModel->form()->values().keys()).join(u","_s).toStdString();
    writeViewShots(view.window(), u"add-note-sheet"_s);

    // Read before the press, so the increase of exactly one shows that the double-click added a
    // single note.
    const int revision = model.sessionsRevision();
    doubleClick(view, add);
    ASSERT_TRUE(view.waitFor([&] { return added.size() == 1; }));
    ASSERT_TRUE(view.waitGone(u"Nytt notat fra mal"_s));
    // The note planted with the session does not show here, so the record holds nothing but what
    // the sheet asked for.
    EXPECT_EQ(attaches(session.id), (QJsonObject{{u"t-1"_s, 1}}));
    EXPECT_EQ(model.sessionsRevision(), revision + 1);

    // The detail selects the new note, which shows once the peer wrote it.
    const QString noteID = added.first().first().toString();
    std::unique_ptr<NoteDetailPane> pane(NoteDetailPane::forModel(model, session, nullptr));
    pane->appear();
    // The back-end's part is played by hand: until this post nothing has written the note. The
    // pane is already showing the session by then, so it has to pick up content that arrives late.
    peers().server->controlPost(u"/__notes"_s, QJsonDocument(QJsonObject{{u"session_id"_s, session.id},
                                                                         {u"id"_s, noteID},
                                                                         {u"status"_s, u"finalized"_s},
                                                                         {u"draft_content"_s, u"# Styremøte\n\nVedtak."_s}}));
    pane->selectNote(noteID);
    ASSERT_TRUE(view.waitFor([&] { return pane->content()->bodyKind() == NoteDetailContent::BodyKind::Document; }, 20000))
        << int(pane->content()->bodyKind());
}

TEST_F(ComposeViewTest, RenamesRetriesAndDeletesAFailedSourceAndFinishesARecordingPausedElsewhere)
{
    AppViewModel& model = signedIn();
    SessionListItem failed = plantedSession(
        u"Opptak som feilet"_s, {},
        QJsonObject{{u"status"_s, u"failed"_s}, {u"error"_s, u"  Lyden kunne ikke leses \n"_s}, {u"retryable"_s, true}});
    // The planted item would present the session as waiting for a template. The failure block
    // needs the presentation to say that the capture failed.
    failed.presentation.state = PresentationState::captureFailed;
    SessionComposeModel compose(model, failed);
    QSignalSpy discarded(&compose, &SessionComposeModel::discarded);
    ViewDriver view(composeWindow);
    show(view, compose);

    // The failure block names the state and the trimmed reason of the failed input.
    ASSERT_TRUE(view.waitShowing(u"Opptaket feilet"_s));
    ASSERT_TRUE(view.waitShowing(u"Lyden kunne ikke leses"_s));
    writeViewShots(view.window(), u"compose-failure"_s);
    // The command that deletes the source wears the shared buttons' one
    // destructive command look: worded and outlined in the danger colour.
    QQuickItem* discard = view.named(u"discardSource"_s);
    ASSERT_TRUE(discard);
    EXPECT_EQ(discard->property("contentItem").value<QQuickItem*>()->property("color").value<QColor>(),
              OrvaneColor::shared().danger());
    // The retry announces itself through this counter, so the test waits for one step of it before
    // asking the peer for the new status.
    const int revision = model.sessionsRevision();
    view.click(view.named(u"retrySource"_s));
    ASSERT_TRUE(view.waitFor([&] { return model.sessionsRevision() == revision + 1; }));
    EXPECT_EQ(storedInput(failed.primaryInput->id)[u"status"_s].toString(), u"processing"_s);

    // Deleting asks first; the session goes once the back-end took it.
    view.click(view.named(u"discardSource"_s));
    ASSERT_TRUE(view.waitShowing(u"Slett kilden?"_s));
    EXPECT_TRUE(view.showing(u"Opptaket forsvinner fra Notater med en gang. Slettede notater kan hentes tilbake i inntil 30 "
                             u"dager. Organisasjonens egne regler kan slette dem tidligere."_s));
    view.click(view.named(u"confirmDiscard"_s));
    ASSERT_TRUE(view.waitFor([&] { return discarded.size() == 1; }));
    // The spy shows that the pane reported the deletion; this shows that the peer no longer lists
    // the session.
    for (const QJsonValue s : peers().server->controlGet(u"/__sessions"_s).array())
        EXPECT_NE(s[u"id"_s].toString(), failed.id);

    // A recording paused in the web app is finished from here, and renamed.
    SessionListItem paused =
        plantedSession(u"Pauset møte"_s, {}, QJsonObject{{u"status"_s, u"paused"_s}, {u"origin"_s, u"web"_s}});
    paused.presentation.state = PresentationState::paused;
    SessionComposeModel pausedCompose(model, paused);
    // The same window and toolbar move from the failed session to this one, so whatever the first
    // pane put there has to give way.
    show(view, pausedCompose);
    ASSERT_TRUE(view.waitShowing(u"Pauset \u2014 fortsett på Web. Du kan avslutte opptaket nå \u2014 da skrives lyden som alt "
                                 u"er mottatt ut, og notatet kan lages."_s));
    // The recording belongs to the web app, so the pane offers to finish it but has no button for
    // resuming it here.
    EXPECT_EQ(view.named(u"compose-resume-recording"_s), nullptr);
    view.click(view.named(u"titleField"_s));
    // The caret goes to the end so that the typing extends the old title: "Pauset møte" becomes
    // "Pauset møte med kunde". Return then saves it.
    view.key(Qt::Key_End);
    view.type(u" med kunde"_s);
    view.key(Qt::Key_Return);
    ASSERT_TRUE(view.waitFor([&] { return pausedCompose.titleStatus() == SessionComposeModel::TitleStatus::Saved; }));
    // Read after the title has been saved, so that nothing the rename changed is counted as part
    // of finishing the recording.
    const int before = model.sessionsRevision();
    view.click(view.named(u"finishRecording"_s));
    ASSERT_TRUE(view.waitFor([&] { return model.sessionsRevision() == before + 1; }));
    EXPECT_EQ(storedInput(paused.primaryInput->id)[u"status"_s].toString(), u"finalizing"_s);
    // The peer's order of sessions is not relied on; one match anywhere in the list is enough.
    bool renamed = false;
    for (const QJsonValue s : peers().server->controlGet(u"/__sessions"_s).array())
        renamed = renamed || s[u"title"_s].toString() == u"Pauset møte med kunde"_s;
    EXPECT_TRUE(renamed);
    writeViewShots(view.window(), u"compose-paused"_s);
    // pausedCompose was declared after the window and is therefore destroyed before it, so the
    // window lets go of it here first.
    view.window().setProperty("compose", QVariant::fromValue<SessionComposeModel*>(nullptr));
}

// A session on screen whose transcription fails on the back-end: the next
// copy of it turns the pane into the failure block, which fetches the failed
// input for its reason, logs it and retries it; the retry drops what the
// pane had loaded, so that it is fetched again.
TEST_F(ComposeViewTest, ASourceThatFailsWhileShownGetsItsReasonAndItsRetry)
{
    AppViewModel& model = signedIn();
    SessionListItem session = plantedSession(
        u"Budsjettmøte"_s, {},
        QJsonObject{{u"status"_s, u"transcribed"_s},
                    {u"transcript"_s, QJsonArray{QJsonObject{{u"id"_s, u"s-1"_s}, {u"text"_s, u"Vi åpner møtet."_s}}}}});
    SessionComposeModel compose(model, session);
    ViewDriver view(composeWindow);
    show(view, compose);
    ASSERT_TRUE(view.waitShowing(u"Notattype"_s));

    // The window's toolbar opens the pane's transcript.
    ASSERT_TRUE(view.waitFor([&] { return view.named(u"transcriptToggle"_s)->isVisible(); }));
    view.click(view.named(u"transcriptToggle"_s));
    ASSERT_TRUE(view.waitShowing(u"Vi åpner møtet."_s));
    EXPECT_TRUE(toolbar.snapshot().transcriptIsActive);
    view.click(view.named(u"transcriptToggle"_s));
    ASSERT_TRUE(view.waitGone(u"Vi åpner møtet."_s));
    // The segments are loaded at this point. That gives the check at the end its meaning: there
    // they have to be gone again.
    ASSERT_TRUE(compose.transcript()->segments().has_value());

    const QString inputID = session.primaryInput->id;
    // The peer is told of the failure before the pane is. As soon as the pane gets the new copy of
    // the session it fetches the input for the reason, and it must then find the failed one.
    peers().server->controlPost(u"/__inputs"_s, QJsonDocument(QJsonObject{{u"id"_s, inputID},
                                                                           {u"session_id"_s, session.id},
                                                                           {u"status"_s, u"failed"_s},
                                                                           {u"error"_s, u"Lydfila var skadet."_s},
                                                                           {u"retryable"_s, true}}));
    // The failure is entered on the session, its presentation and its primary input, as a fresh
    // copy from the list would carry it. The text of the reason is not part of this copy, so
    // seeing it in the pane proves that it was fetched.
    session.status = SessionStatus::fromRawValue(u"failed"_s);
    session.presentation.state = PresentationState::transcriptionFailed;
    session.primaryInput->status = InputStatus::fromRawValue(u"failed"_s);
    session.primaryInput->retryable = true;
    compose.setSession(session);

    ASSERT_TRUE(view.waitShowing(u"Utskriften feilet"_s));
    ASSERT_TRUE(view.waitShowing(u"Lydfila var skadet."_s));
    EXPECT_TRUE(rig.logLines().join(u"\n"_s).contains(u"input %1 failed: Lydfila var skadet."_s.arg(inputID)))
        << rig.logLines().join(u"\n"_s).toStdString();
    EXPECT_EQ(toolbar.snapshot().kind, SessionDetailToolbarModel::Kind::compose);
    writeViewShots(view.window(), u"compose-failed-while-shown"_s);

    const int revision = model.sessionsRevision();
    view.click(view.named(u"retrySource"_s));
    ASSERT_TRUE(view.waitFor([&] { return model.sessionsRevision() == revision + 1; }));
    // This is the message for a retry that finds no input. It must not appear, since the input
    // failed while the pane was already open.
    EXPECT_FALSE(view.showing(u"Fant ikke opptaket å prøve på nytt."_s));
    EXPECT_EQ(storedInput(inputID)[u"status"_s].toString(), u"processing"_s);
    // Both are reset to no value rather than to an empty list, the state in which nothing has been
    // loaded yet.
    EXPECT_FALSE(compose.transcript()->inputs().has_value());
    EXPECT_FALSE(compose.transcript()->segments().has_value());
    view.window().setProperty("compose", QVariant::fromValue<SessionComposeModel*>(nullptr));
}

TEST_F(ComposeViewTest, ATypedTitleIsSavedWhenTypingRestsWhenTheFieldIsLeftAndWhenAnotherSessionIsPicked)
{
    // This clock moves only when the test advances it. However slowly the typing runs, the rest
    // after it cannot pass on its own.
    ManualClock typing{std::chrono::hours(1)};
    AppViewModel& model = signedIn(&typing);
    const SessionListItem first = plantedSession(u"Første"_s);
    const SessionListItem second = plantedSession(u"Andre"_s);
    // Reads the title the back-end holds. A session it does not list gives an empty string, which
    // equals none of the expected titles.
    const auto titleAtPeer = [](const QString& id) {
        for (const QJsonValue s : peers().server->controlGet(u"/__sessions"_s).array())
            if (s[u"id"_s].toString() == id)
                return s[u"title"_s].toString();
        return QString();
    };
    auto compose = std::make_unique<SessionComposeModel>(model, first);
    ViewDriver view(composeWindow);
    // The window gets the pane without a toolbar here; the title field does not need one.
    view.window().setProperty("compose", QVariant::fromValue(compose.get()));
    ASSERT_TRUE(view.waitFor([&] { return view.named(u"titleField"_s) != nullptr; }));

    // Typing rests: nothing is sent until the rest has passed.
    view.click(view.named(u"titleField"_s));
    view.key(Qt::Key_End);
    view.type(u" A"_s);
    // The clock has stood still since the typing, so saving must not have begun.
    EXPECT_NE(compose->titleStatus(), SessionComposeModel::TitleStatus::Saving);
    // The clock moves by exactly the length of the rest, which has to be enough to send the title.
    typing.advance(TitleRestTimer::rest);
    ASSERT_TRUE(view.waitFor([&] { return titleAtPeer(first.id) == u"Første A"_s; }));
    // A saved title looks as an untouched one: nothing beside it.
    ASSERT_TRUE(view.waitFor([&] { return compose->titleStatus() == SessionComposeModel::TitleStatus::Saved; }));
    EXPECT_EQ(view.named(u"titleSaving"_s), nullptr);
    EXPECT_EQ(view.showing(u"Lagret"_s), nullptr);

    // Leaving the field saves at once.
    view.type(u" B"_s);
    // From here on the clock is not advanced again. The saves that follow cannot come from the
    // rest; they come from leaving the field and from switching the session.
    view.key(Qt::Key_Tab);
    ASSERT_TRUE(view.waitFor([&] { return titleAtPeer(first.id) == u"Første A B"_s; }));

    // Another session is picked while a typed title waits: it is saved still,
    // on its own session.
    view.click(view.named(u"titleField"_s));
    view.key(Qt::Key_End);
    view.type(u" C"_s);
    // The window moves to the new pane first and then the old model is destroyed, with its title
    // still unsaved. The save has to outlive the model that held the text.
    auto next = std::make_unique<SessionComposeModel>(model, second);
    view.window().setProperty("compose", QVariant::fromValue(next.get()));
    compose.reset();
    ASSERT_TRUE(view.waitFor([&] { return titleAtPeer(first.id) == u"Første A B C"_s; }));
    // The second session keeps its title, so the late save was not written to the session now on
    // show.
    EXPECT_EQ(titleAtPeer(second.id), u"Andre"_s);
    // The second model was made after the window and is destroyed before it, so it is taken out of
    // the window first.
    view.window().setProperty("compose", QVariant::fromValue<SessionComposeModel*>(nullptr));
}


TEST_F(ComposeViewTest, TheComposePaneShowsTheLiveHeaderOfItsOwnRecording)
{
    AppViewModel& model = signedIn();
    const SessionListItem session = ownRecording(model);
    // An empty id means the recording did not start, and then there is no header to look for.
    ASSERT_FALSE(session.id.isEmpty());
    SessionComposeModel compose(model, session);
    ViewDriver view(composeWindow);
    show(view, compose);
    ASSERT_TRUE(view.waitShowing(u"Notattype"_s));
    // The one session header: the title field under the live header.
    QQuickItem* title = view.named(u"titleField"_s);
    ASSERT_TRUE(title);
    ASSERT_TRUE(view.waitFor([&] { return view.named(u"recordingLiveHeader"_s) != nullptr; }));
    // Scene coordinates grow downwards, so the larger value is the lower item.
    EXPECT_GT(title->mapToScene({0, 0}).y(), view.named(u"recordingLiveHeader"_s)->mapToScene({0, 0}).y());
    driveLiveHeader(view, model, u"compose-live-header"_s);
    view.window().setProperty("compose", QVariant::fromValue<SessionComposeModel*>(nullptr));
}

TEST_F(ComposeViewTest, TheNoteDetailShowsTheLiveHeaderOfItsOwnRecordingOnly)
{
    AppViewModel& model = signedIn();
    const SessionListItem other = plantedSession(u"Et annet møte"_s);
    const SessionListItem session = ownRecording(model);
    ASSERT_FALSE(session.id.isEmpty());
    // The pane starts on the planted session while the application records another one, so the
    // absent header can be checked before the present one.
    std::unique_ptr<NoteDetailPane> pane(NoteDetailPane::forModel(model, other, nullptr));
    ViewDriver view(noteDetailWindow);
    view.window().setProperty("pane", QVariant::fromValue(pane.get()));
    // Another session's pane shows no header while this one records.
    ASSERT_TRUE(view.waitFor([&] { return view.named(u"titleField"_s) != nullptr; }));
    // The title field has been awaited just before this, so the header is missing from a finished
    // view and not from one still loading.
    EXPECT_EQ(view.named(u"recordingLiveHeader"_s), nullptr);

    // The same pane moves to the session being recorded, and from here on it has to show the
    // header.
    pane->setRecording(session);
    driveLiveHeader(view, model, u"notedetail-live-header"_s);
    view.window().setProperty("pane", QVariant::fromValue<NoteDetailPane*>(nullptr));
}

TEST_F(ComposeViewTest, TheComposeTranscriptColumnPlaysSearchesAndRetriesAsBesideANote)
{
    // Qt Multimedia reads this variable when it chooses its backend, so it has to be set before
    // the first player exists. It stays set for the rest of the process.
    qputenv("QT_MEDIA_BACKEND", "gstreamer");
    AppViewModel& model = signedIn();
    // The planted audio address points into this object, so it has to live until the playback
    // below is over.
    AudioStorage storage;
    // Three segments of 900 ms start at 0, 1000 and 2000 ms and fit into the stated length of 3000
    // ms. Two of them contain "Budsjettet", and the search counts on that.
    QJsonArray transcript;
    for (int i = 0; i < 3; ++i)
        transcript.append(QJsonObject{{u"id"_s, u"s-%1"_s.arg(i)},
                                      {u"text"_s, QStringList{u"Vi åpner møtet."_s, u"Budsjettet er stramt."_s,
                                                              u"Budsjettet vedtas."_s}[i]},
                                      {u"speaker"_s, u"Kari"_s},
                                      {u"start_ms"_s, i * 1000},
                                      {u"end_ms"_s, i * 1000 + 900}});
    const SessionListItem session =
        plantedSession(u"Budsjett"_s, {},
                       QJsonObject{{u"status"_s, u"transcribed"_s},
                                   {u"total_duration_ms"_s, 3000},
                                   {u"audio_url"_s, storage.tone().toString()},
                                   {u"transcript"_s, transcript}});
    SessionComposeModel compose(model, session);
    ViewDriver view(composeWindow);
    show(view, compose);
    ASSERT_TRUE(view.waitShowing(u"Notattype"_s));

    // The column beside a note: the player, the search, the transcript,
    // under no heading of its own.
    view.click(view.named(u"transcriptToggle"_s));
    ASSERT_TRUE(view.waitShowing(u"Budsjettet er stramt."_s));
    EXPECT_FALSE(ViewDriver::find(view.named(u"transcriptPanel"_s),
                                  [](QQuickItem* i) { return i->property("text").toString() == u"Transkript"_s; }));
    ASSERT_TRUE(view.waitFor([&] { return view.named(u"playButton"_s) != nullptr; }));
    EXPECT_TRUE(view.named(u"downloadButton"_s));
    QQuickItem* search = view.named(u"transcriptSearch"_s);
    ASSERT_TRUE(search);
    view.click(search);
    // The query is typed in lower case while the transcript has a capital letter. Both segments
    // must still be found, so the counter has to contain a 2.
    view.type(u"budsjettet"_s);
    ASSERT_TRUE(view.waitFor([&] { return textOf(view, u"matchCounter"_s).contains(u"2"_s); }))
        << textOf(view, u"matchCounter"_s).toStdString();
    writeViewShots(view.window(), u"compose-transcript-inspector"_s, {{u"small"_s, QSize(680, 440)}, largeWindow});
    // The pane in the main window's default size: the column takes at most
    // half of it and leaves the templates and their footer their room. The
    // search keeps its query in view once the focus has moved on.
    view.key(Qt::Key_Tab);
    ASSERT_TRUE(view.waitFor([&] { return !search->hasActiveFocus(); }));
    writeViewShots(view.window(), u"compose-transcript-inspector-narrow"_s, {{u"narrow"_s, QSize(440, 440)}});
    QQuickItem* panel = view.named(u"transcriptPanel"_s);
    ASSERT_TRUE(panel);
    // The window is 440 wide for this picture, so half of it is 220. The lower limit of 180 keeps
    // the column from being squeezed to make room for the rest.
    EXPECT_LE(panel->width(), 220);
    EXPECT_GE(panel->width(), 180);
    // The right edge of each footer button must not pass the column's left edge; otherwise the
    // column would cover part of it.
    for (const QString& button : {u"Generer"_s, u"Slett kilden…"_s}) {
        QQuickItem* shown = view.showing(button);
        ASSERT_TRUE(shown) << button.toStdString();
        EXPECT_LE(shown->mapToScene(QPointF(shown->width(), 0)).x(), panel->x()) << button.toStdString();
    }
    QQuickItem* download = view.named(u"downloadButton"_s);
    ASSERT_TRUE(download);
    // The last button of the player row has to end inside the column, even at this width.
    EXPECT_LE(download->mapToScene(QPointF(download->width(), 0)).x(), panel->x() + panel->width());

    // A click on a segment plays the recording from there.
    QQuickItem* segment = view.named(u"segment-s-1"_s);
    ASSERT_TRUE(segment);
    auto* source = view.window().findChild<ComposeTranscriptSource*>();
    ASSERT_TRUE(source && source->playerModel());
    view.click(segment->findChild<QQuickItem*>(u"segmentBox"_s));
    // Loading and starting the audio takes time, so this wait is longer than the usual one.
    ASSERT_TRUE(view.waitFor([&] { return source->playerModel()->isPlaying(); }, 20000));
    // The player is paused before the test goes on, so no sound runs on under the next pane.
    source->playerModel()->pause();
    view.click(view.named(u"transcriptToggle"_s));

    // A failed transcription offers its retry, which reaches the peer.
    SessionListItem failed = plantedSession(
        u"Uten utskrift"_s, {}, QJsonObject{{u"status"_s, u"failed"_s}, {u"error"_s, u"Lyden var tom."_s}});
    // The planted item still presents the session as waiting for a template, even though its input
    // has failed. The pane therefore lists the templates, and the failure appears in the
    // transcript column instead of the failure block.
    SessionComposeModel failedCompose(model, failed);
    show(view, failedCompose);
    ASSERT_TRUE(view.waitShowing(u"Notattype"_s));
    view.click(view.named(u"transcriptToggle"_s));
    ASSERT_TRUE(view.waitShowing(u"Transkripsjon mislyktes"_s));
    EXPECT_TRUE(view.showing(u"Lyden var tom."_s));
    ASSERT_TRUE(view.waitShowing(u"Prøv igjen"_s));
    writeViewShots(view.window(), u"compose-transcript-failed"_s, {{u"small"_s, QSize(680, 440)}, largeWindow});
    view.click(view.showing(u"Prøv igjen"_s));
    ASSERT_TRUE(view.waitFor([&] { return storedInput(failed.primaryInput->id)[u"status"_s].toString() == u"processing"_s; }));
    view.window().setProperty("compose", QVariant::fromValue<SessionComposeModel*>(nullptr));
}

// Typing at once after a click goes where the click went: a click anywhere
// on a list field (on its frame beside the text, not only on the text)
// takes the keys that follow without a pause, and the title keeps its own.
TEST_F(ComposeViewTest, TypingRightAfterAClickOnAFieldLandsInThatField)
{
    AppViewModel& model = signedIn();
    ViewDriver view(sectionWindow);
    auto* page = view.named(u"section"_s)->property("pageModel").value<NewNotePaneModel*>();
    ASSERT_TRUE(page);
    page->setAppModel(&model);
    ASSERT_TRUE(view.waitFor([&] { return view.named(u"template:Kundemøte"_s) != nullptr; }));
    // Picked with a screen reader's press, which does what a click does.
    const std::unique_ptr<AccessibilityBus> screenReader = AccessibilityBus::ofThisProcess();
    const std::optional<AccessibilityBus::Node> card = screenReader->named(u"Kundemøte"_s, AccessibilityBus::pushButton);
    ASSERT_TRUE(card);
    // The press goes through the accessibility interface and no mouse event is involved, so the
    // card must offer its action there as well.
    EXPECT_TRUE(screenReader->doAction(*card));
    ASSERT_TRUE(view.waitShowing(u"Detaljer"_s));
    ASSERT_TRUE(page->composer());

    view.click(view.named(u"composerTitle"_s));
    view.type(u"Tilbud"_s);
    QQuickItem* people = view.named(u"field:deltakere"_s);
    ASSERT_TRUE(people);
    QQuickItem* input = ViewDriver::find(people, [](QQuickItem* i) { return i->objectName() == u"tokenInput"_s; });
    ASSERT_TRUE(input);
    reveal(view, people);
    // The middle of the field and its far end, where no text is drawn yet.
    const std::array spots{QPointF(people->width() / 2, people->height() / 2), QPointF(people->width() - 6, people->height() / 2)};
    const std::array names{u"Kari"_s, u"Ola"_s};
    for (std::size_t i = 0; i < spots.size(); ++i) {
        SCOPED_TRACE(i);
        // Before the second round the focus goes back to the title, so it is the click on the list
        // field that has to move it. Without this step the input could still have the focus from
        // the round before.
        if (i > 0) {
            view.click(view.named(u"composerTitle"_s));
            ASSERT_TRUE(view.waitFor([&] { return view.named(u"composerTitle"_s)->hasActiveFocus(); }));
        }
        // The press is followed by the keys with no wait between, so the field must have the focus
        // by the time the press has been handled. The spots are given in the field's own
        // coordinates and are mapped to the window here.
        QTest::mouseClick(&view.window(), Qt::LeftButton, Qt::NoModifier, people->mapToScene(spots[i]).toPoint());
        view.type(names[i]);
        // Letters that went astray would show here, as in "TilbudKari".
        EXPECT_EQ(page->composer()->titleDraft(), u"Tilbud"_s);
        // The input holds just the newest name. In the second round Kari has already become an
        // entry of the list, through the Return at the end of the first.
        EXPECT_EQ(input->property("text").toString(), names[i]);
        view.key(Qt::Key_Return);
    }
    EXPECT_EQ(page->composer()->form()->values().value(u"deltakere"_s), FieldValue::stringArray({u"Kari"_s, u"Ola"_s}));
}

// A recording that moves from live to transcribing offers its transcript at
// once: the button follows the session handed in, not the next transcript
// update.
TEST_F(ComposeViewTest, TheTranscriptButtonFollowsTheSessionFromLiveToTranscribing)
{
    AppViewModel& model = signedIn();
    // The input is planted as being recorded, but the helper's item says transcribed, so the next
    // two lines bring the session and its presentation into line.
    SessionListItem session = plantedSession(u"Direkte"_s, {}, QJsonObject{{u"status"_s, u"recording"_s}});
    session.status = SessionStatus::fromRawValue(u"recording"_s);
    session.presentation.state = PresentationState::recording;
    SessionComposeModel compose(model, session);
    ViewDriver view(composeWindow);
    show(view, compose);
    // Live without a segment: nothing to show yet, so the window's toolbar
    // offers no transcript.
    ASSERT_TRUE(view.waitFor([&] { return compose.transcript()->inputs().has_value(); }));
    EXPECT_EQ(toolbar.snapshot().kind, SessionDetailToolbarModel::Kind::compose);
    EXPECT_FALSE(toolbar.showsTranscriptToggle());
    EXPECT_EQ(view.named(u"transcriptToggle"_s), nullptr);

    session.status = SessionStatus::fromRawValue(u"transcribing"_s);
    session.presentation.state = PresentationState::transcribing;
    compose.setSession(session);
    // There is no wait between handing in the session and this check, so the toolbar has to be up
    // to date when setSession returns.
    EXPECT_TRUE(toolbar.showsTranscriptToggle());
    QQuickItem* toggle = nullptr;
    // The found button is kept by the assignment inside the condition, so the click below uses the
    // very item the wait ended on.
    ASSERT_TRUE(view.waitFor([&] { return (toggle = view.named(u"transcriptToggle"_s)) != nullptr; }));
    view.click(toggle);
    EXPECT_TRUE(view.waitFor([&] { return compose.transcript()->isShown(); }));
    EXPECT_TRUE(view.named(u"transcriptPanel"_s));
    EXPECT_TRUE(toolbar.snapshot().transcriptIsActive);
    EXPECT_EQ(toolbar.transcriptHelp(), u"Skjul transkript"_s);
    // The pane gone, the toolbar shows nothing of it.
    view.window().setProperty("compose", QVariant::fromValue<SessionComposeModel*>(nullptr));
    // A default snapshot is what a toolbar shows when no pane has given it anything, so equality
    // means nothing of the old pane is left.
    EXPECT_TRUE(view.waitFor([&] { return toolbar.snapshot() == SessionDetailToolbarModel::Snapshot{}; }));
}

// Deleting the source is no twin of "Generer": it stands at the far end of
// the footer's row, away from the main action.
TEST_F(ComposeViewTest, DeletingTheSourceStandsApartFromGenerating)
{
    AppViewModel& model = signedIn();
    SessionComposeModel compose(model, plantedSession(u"Planlegging"_s));
    ViewDriver view(composeWindow);
    show(view, compose);
    ASSERT_TRUE(view.waitShowing(u"Notattype"_s));
    QQuickItem* generate = view.named(u"generate"_s);
    QQuickItem* discard = view.named(u"discardSource"_s);
    ASSERT_TRUE(generate && discard);
    // The edges below are read once and not polled, so the layout has to be finished first.
    view.settle();
    const qreal generateEnd = generate->mapToScene(QPointF(generate->width(), 0)).x();
    const qreal discardStart = discard->mapToScene(QPointF(0, 0)).x();
    const qreal discardEnd = discard->mapToScene(QPointF(discard->width(), 0)).x();
    // The window is 900 wide, so the gap between the two buttons must be at least 300.
    EXPECT_GE(discardStart - generateEnd, view.window().width() / 3) << generateEnd << " " << discardStart;
    // The button ends 20 before the window's right edge, at 880 in this window, give or take 2.
    EXPECT_NEAR(discardEnd, view.window().width() - 20, 2);
    writeViewShots(view.window(), u"compose-footer"_s, {{u"small"_s, QSize(680, 440)}, largeWindow});
    view.window().setProperty("compose", QVariant::fromValue<SessionComposeModel*>(nullptr));
}
