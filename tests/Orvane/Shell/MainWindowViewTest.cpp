// The main window on the desktop against the identity provider and the
// stateful back-end: a signed-in user's sidebar driven with the mouse and
// the keyboard (folders made, renamed, deleted, sessions dropped on them),
// the sign-in gates and the section pages, and its screenshots in both
// schemes.
#include "OrvaneApplication.h"

#include "NoteDetail/NoteDetailPane.h"
#include "NoteDetail/SessionViewerWindow.h"
#include "NotesList/NotesHistoryModel.h"
#include "OrvaneAppCore/Application/AppModelRig.h"
#include "OrvaneAppCore/Session/SessionPeers.h"
#include "OrvaneClient/Config/OrvaneBrand.h"
#include "Routines/RoutinesPaneModel.h"
#include "Shell/MainWindowModel.h"
#include "Shell/MainWindowPages.h"
#include "Tray/TrayPanelModel.h"
#include "Tray/TrayPanelWindow.h"

#include "support/AccessibilityBus.h"
#include "support/ViewShots.h"

#include <QMimeData>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QQuickWindow>
#include <QTest>
#include <QUuid>

#include <gtest/gtest.h>

#include <array>

using namespace orvane;
using namespace orvane::test;

namespace {

// The one organisation of the account. Its id is also the key of the folders below and the stored
// choice, and the three must agree for the sidebar to show those folders.
const QJsonObject org = organisationJson(u"o-a"_s, u"Fjordkontoret"_s);

// The main window cannot be narrower than its minimum size: that is its
// small size. Its pages' shots also check that their texts read well.
const QList<ViewShotSize> mainWindowSizes{{u"small"_s, QSize(680, 440)}, largeWindow};

// The peers are shared by the whole suite, while each test gets its own rig and account. A test
// either calls signedInWindow(), or launches the rig itself and then calls makeApplication() or
// openWindow(), which need the model to exist.
struct MainWindowViewTest : ::testing::Test {
    static void SetUpTestSuite() { s_peers = new SessionPeers(); }
    static void TearDownTestSuite()
    {
        // The retired rigs go while the peers still stand, since their models may have requests to
        // them under way.
        s_retired.clear();
        delete s_peers;
        s_peers = nullptr;
    }

    MainWindowViewTest()
    {
        peers().setAccount(QJsonObject{
            {u"organisations"_s, QJsonArray{org}},
            {u"folders"_s,
             QJsonObject{
                 {u"o-a"_s,
                  QJsonArray{QJsonObject{{u"id"_s, u"f-kunder"_s}, {u"name"_s, u"Kunder"_s}, {u"note_count"_s, 12}},
                             QJsonObject{{u"id"_s, u"f-nord"_s}, {u"name"_s, u"Prosjekt Nord"_s}, {u"note_count"_s, 0}}}}}}});
        // Stored before a test launches the rig, so the model starts with its organisation already
        // chosen.
        storeOrganisationID(OrvaneEnvironment::local, u"o-a"_s, rig.defaults);
    }

    // The model must outlive the requests the window sent, and the model's
    // own work (reloads, the feed) may still be under way: it retires with
    // its rig until the suite ends, as a relaunch retires a model.
    ~MainWindowViewTest() override
    {
        // Some tests fail or end before they have made an application, hence the check. The
        // window's own requests get up to 30 seconds to finish.
        if (application) {
            EXPECT_TRUE(waitUntil([&] { return application->mainWindowModel().tasksInFlight() == 0; }, 30s));
        }
        // The application holds a reference to the model, so it has to go before the rig is put
        // away.
        application.reset();
        if (rig.model && rig.model->liveUpdates())
            rig.model->liveUpdates()->stop();
        // Moving the pointer leaves the rig where it is in memory, so nothing that refers to the
        // model is disturbed.
        s_retired.push_back(std::move(m_rig));
    }

    static SessionPeers& peers() { return *s_peers; }

    // Signs in through the provider's pages and opens the main window on
    // the ready organisation.
    QQuickWindow& signedInWindow()
    {
        // launch() makes the model, so this has to come before openWindow(). Live updates being
        // there is taken as the sign that the launch is through.
        AppViewModel& model = rig.launch();
        EXPECT_TRUE(waitUntil([&] { return model.liveUpdates() != nullptr; }));
        bool ready = false;
        // The connection ends with this object when the function returns. The lambda writes to a
        // local variable, and a later organisationReady would otherwise write to one that no
        // longer exists.
        QObject context;
        // Connected before signing in, so that a signal sent during the sign-in is not missed.
        QObject::connect(&model, &AppViewModel::organisationReady, &context, [&ready] { ready = true; });
        runTask(model.session().signIn(), 60s);
        EXPECT_TRUE(waitUntil([&] { return ready; }, 30s)) << rig.logLines().join(u"\n"_s).toStdString();
        return openWindow();
    }

    // Replaces an application made earlier in the same test. The new one is built before the old
    // one is destroyed, so for a moment both stand on the same model.
    void makeApplication(bool onboardingCompleted = true)
    {
        OrvaneApplication::Options options;
        options.onboardingCompleted = [onboardingCompleted] { return onboardingCompleted; };
        // No real tray icon is put on the desktop. The window still behaves as if there were a
        // tray until a test calls setTrayAvailable(false).
        options.showTray = false;
        application = std::make_unique<OrvaneApplication>(*rig.model, rig.defaults, std::move(options));
        EXPECT_TRUE(application->isValid());
    }

    QQuickWindow& openWindow()
    {
        makeApplication();
        // Goes through the opener, as the tray does, instead of creating the window directly.
        application->opener().openMain(OrvaneApplication::mainWindowID);
        QQuickWindow* window = application->window(OrvaneApplication::mainWindowID);
        EXPECT_TRUE(window);
        // Mouse and key events sent to a window that is not exposed yet may go astray, so the
        // tests start from here.
        EXPECT_TRUE(QTest::qWaitForWindowExposed(window));
        return *window;
    }

    // This and window() dereference without a check: the application must have been made, and the
    // main window opened, before they are called.
    MainWindowModel& shell() { return application->mainWindowModel(); }
    QQuickWindow& window() { return *application->window(OrvaneApplication::mainWindowID); }

    // Repeated rows are no children of the window's objects, only of its
    // items: both trees are searched.
    static QQuickItem* findItem(QQuickItem* item, const QString& name)
    {
        // Depth first, the item itself before its children. Hidden items are found as well, so a
        // test can take hold of one and wait for it to appear.
        if (item->objectName() == name)
            return item;
        for (QQuickItem* child : item->childItems())
            if (QQuickItem* found = findItem(child, name))
                return found;
        return nullptr;
    }

    // Ask for QObject to reach popups and alerts, which are not items themselves. The object tree
    // is searched first and the item tree second, and null comes back when neither has the name.
    template <typename T = QQuickItem>
    T* find(const QString& name)
    {
        // T narrows this search by type as well as by name.
        if (T* found = window().findChild<T*>(name))
            return found;
        // The cast passes a null result through, so a name that is not found needs no check of its
        // own.
        return qobject_cast<T*>(findItem(window().contentItem(), name));
    }

    // The visible item showing that text (a menu item, a button).
    QQuickItem* withText(const QString& text) { return withText(window().contentItem(), text); }

    static QQuickItem* withText(QQuickItem* item, const QString& text)
    {
        // A hidden item ends the search below it, so a closed menu's entries are not found.
        if (!item->isVisible())
            return nullptr;
        // A control is tested before its children, so the button is returned and not the label
        // inside it. Disabled and zero-width matches are passed over, but the search goes on
        // beneath them.
        if (item->width() > 0 && item->property("text").toString() == text && item->isEnabled())
            return item;
        for (QQuickItem* child : item->childItems())
            if (QQuickItem* found = withText(child, text))
                return found;
        return nullptr;
    }

    // In the scene's coordinates, which are those of the window's content and what the mouse
    // helpers expect.
    QPoint centre(QQuickItem* item) { return item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint(); }

    // Key presses on the window, one character each.
    void type(const QString& text)
    {
        // The keys go to whatever has the focus, so a field must be focused first. toLatin1()
        // gives 0 for characters beyond Latin-1, so the typed texts keep to plain letters and
        // spaces.
        for (const QChar c : text)
            QTest::keyClick(&window(), c.toLatin1());
    }

    void click(QQuickItem* item, Qt::MouseButton button = Qt::LeftButton)
    {
        // Ends this helper and not the test: a missing item is reported here and the test runs on,
        // so the steps after it may fail too.
        ASSERT_TRUE(item);
        QTest::mouseClick(&window(), button, {}, centre(item));
    }

    QQuickItem* folderRow(const QString& name)
    {
        // The folders arrive from the back-end some time after the window, so the row is waited
        // for. On a timeout the names present and the log are reported, and null is returned for
        // the caller to check.
        QQuickItem* row = nullptr;
        waitUntil([&] { return (row = find(u"folderRow:"_s + name)) != nullptr; });
        if (!row) {
            QStringList names;
            for (QObject* o : window().findChildren<QObject*>())
                if (!o->objectName().isEmpty())
                    names << o->objectName();
            ADD_FAILURE() << "rows " << shell().folderList()->rowCount() << " names " << names.join(u", "_s).toStdString()
                          << " log " << rig.logLines().join(u"\n"_s).toStdString();
        }
        return row;
    }

    // An item of one of the sheets, which share their items' names.
    QQuickItem* inSheet(const QString& sheet, const QString& name)
    {
        // find() would return the first item of that name in the window, which may belong to the
        // other sheet. Searching below the popup settles which one is meant.
        QObject* popup = find<QObject>(sheet);
        return popup ? popup->findChild<QQuickItem*>(name) : nullptr;
    }

    // opened turns true when the popup has finished opening and false as soon as it starts to
    // close. A popup that does not exist counts as closed.
    bool popupOpen(const QString& name) { return find<QObject>(name) && find<QObject>(name)->property("opened").toBool(); }

    // A session dragged from the notes list onto a row: the desktop's drag
    // events with the id as plain text. Returns whether the row took it.
    bool dropText(QQuickItem* row, const QString& text)
    {
        // The events carry a pointer to this data without owning it. It stays valid because
        // sendEvent() delivers all three before the function returns.
        QMimeData mime;
        mime.setText(text);
        const QPoint at = centre(row);
        // A row learns of a drag by its entering, so a drop without the enter and move before it
        // would find no target.
        QDragEnterEvent enter(at, Qt::CopyAction | Qt::MoveAction, &mime, Qt::LeftButton, {});
        QCoreApplication::sendEvent(&window(), &enter);
        QDragMoveEvent move(at, Qt::CopyAction | Qt::MoveAction, &mime, Qt::LeftButton, {});
        QCoreApplication::sendEvent(&window(), &move);
        QDropEvent drop(at, Qt::CopyAction | Qt::MoveAction, &mime, Qt::LeftButton, {});
        QCoreApplication::sendEvent(&window(), &drop);
        return drop.isAccepted();
    }

    // Asks the back-end afresh at each call. The tests can therefore tell what was really saved
    // from what the window shows.
    QJsonObject store() const { return peers().server->controlGet(u"/__store"_s).object(); }
    QStringList folderNames() const
    {
        QStringList names;
        for (const QJsonValue& f : store().value(u"folders"_s).toObject().value(u"o-a"_s).toArray())
            names << f.toObject().value(u"name"_s).toString();
        return names;
    }
    QJsonValue folderOf(const QString& sessionID) const
    {
        // Three answers to keep apart: a folder's id, null for a session filed nowhere, and
        // undefined when the back-end does not know the session.
        for (const QJsonValue& s : store().value(u"sessions"_s).toArray())
            if (s.toObject().value(u"id"_s).toString() == sessionID)
                return s.toObject().value(u"folder_id"_s);
        return QJsonValue::Undefined;
    }
    int requests(const QString& method, const QString& pathStart) const
    {
        // Counts from the back-end's own list of requests, adding each comparison as 0 or 1. The
        // path is matched by its start, so "/api/folders" also takes in requests for a single
        // folder.
        int n = 0;
        for (const QJsonValue& r : store().value(u"requests"_s).toArray())
            n += r.toObject().value(u"method"_s).toString() == method &&
                 r.toObject().value(u"path"_s).toString().startsWith(pathStart);
        return n;
    }
    // A session whose one note is ready, with that text.
    QString plantSessionWithNote(const QString& title, const QString& markdown) const
    {
        // The id is made here and sent along, so the test knows it without asking the back-end.
        // The control address changes the store directly, past the window and the model.
        const QString id = QUuid::createUuid().toString(QUuid::WithoutBraces);
        const QJsonObject note{{u"status"_s, u"finalized"_s}, {u"custom_title"_s, u"Referat"_s}, {u"draft_content"_s, markdown}};
        peers().server->controlPost(
            u"/__store/session"_s,
            QJsonDocument(QJsonObject{{u"id"_s, id}, {u"title"_s, title}, {u"notes"_s, QJsonArray{note}}}));
        return id;
    }

    // Whether a visible item under `root` shows that text.
    static bool shows(QQuickItem* root, const QString& text)
    {
        // Looser than withText(): titles count too, and disabled or zero-width items are accepted.
        // A hidden item hides all beneath it, and a null root shows nothing.
        if (!root || !root->isVisible())
            return false;
        if (root->property("text").toString() == text || root->property("title").toString() == text)
            return true;
        const QList<QQuickItem*> children = root->childItems();
        return std::any_of(children.begin(), children.end(), [&text](QQuickItem* child) { return shows(child, text); });
    }

    // The page under the detail column once its pane is laid out.
    QQuickItem* page(const QString& section)
    {
        QQuickItem* found = nullptr;
        // The item exists before it is laid out, and clicking or photographing it at zero width
        // would be too early. After a timeout the result may be null or still have no width.
        waitUntil([&] { return (found = find(u"page:"_s + section)) != nullptr && found->width() > 0; });
        return found;
    }

    QString plantSession(const QString& folderID = {}) const
    {
        const QString id = QUuid::createUuid().toString(QUuid::WithoutBraces);
        // The folder_id key is left out unless a folder is given, so the session starts in no
        // folder.
        QJsonObject session{{u"id"_s, id}, {u"title"_s, u"Kundemøte"_s}};
        if (!folderID.isEmpty())
            session.insert(u"folder_id"_s, folderID);
        peers().server->controlPost(u"/__store/session"_s, QJsonDocument(session));
        return id;
    }

    static inline SessionPeers* s_peers = nullptr;
    // Holds the rigs of finished tests until TearDownTestSuite() clears it, which keeps their
    // models alive for late answers.
    static inline std::vector<std::unique_ptr<AppModelRig>> s_retired;
    // Needs the peers, which SetUpTestSuite() has started before the first fixture is built.
    std::unique_ptr<AppModelRig> m_rig = std::make_unique<AppModelRig>(
        peerConfiguration(peers().api, peers().issuer(), SessionPeers::clientID, SessionPeers::orgID),
        AppModelRig::Clocks::system);
    // Bound to the rig itself and not to the pointer, so it still refers to the same rig after the
    // destructor has moved the pointer away. It must be declared after m_rig, because members are
    // initialised in that order.
    AppModelRig& rig = *m_rig;
    std::unique_ptr<OrvaneApplication> application;
};

// Each kind of alert reaches a screen reader as a dialog named by its
// title, its message read with it, while it is open, and is gone from what
// the screen reader reads once it closes.
TEST(AlertsView, AScreenReaderReadsEachAlertByItsTitleUntilItCloses)
{
    const std::unique_ptr<AccessibilityBus> screenReader = AccessibilityBus::ofThisProcess();
    // Declared before the window, so the engine is destroyed after the objects it made.
    QQmlEngine engine;
    QQmlComponent component(&engine);
    // The three kinds of alert stand in one window with different titles, so a lookup by title can
    // hit no more than the one under test.
    component.setData(R"(
import QtQuick
import QtQuick.Window
import OrvaneDesign
import Orvane.Shell
import Orvane.Compose
Window {
    width: 640
    height: 480
    OrvaneAlertDialog {
        objectName: "design"; title: "Slett dette dokumentet?"; message: "Notatet flyttes til Papirkurv."
        OrvaneButton { text: "Avbryt" }
    }
    ShellAlert {
        objectName: "shell"; title: "Slett mappe?"; message: "Notatene beholdes, men mister mappetilknytningen."
        OrvaneButton { text: "Avbryt" }
    }
    ComposeAlert { objectName: "compose"; title: "Kunne ikke lagre"; message: "Prøv igjen om litt." }
}
)",
                      QUrl(u"qrc:/alerts-view-test.qml"_s));
    std::unique_ptr<QQuickWindow> window(qobject_cast<QQuickWindow*>(component.create()));
    // If the source does not compile, create() returns null and the reason is in errorString().
    ASSERT_TRUE(window) << component.errorString().toStdString();
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));

    struct Case {
        const char* alert;
        QString title;
        QString message;
    };
    const std::array cases{
        Case{"design", u"Slett dette dokumentet?"_s, u"Notatet flyttes til Papirkurv."_s},
        Case{"shell", u"Slett mappe?"_s, u"Notatene beholdes, men mister mappetilknytningen."_s},
        Case{"compose", u"Kunne ikke lagre"_s, u"Prøv igjen om litt."_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.alert);
        QObject* alert = window->findChild<QObject*>(QString::fromLatin1(c.alert));
        ASSERT_TRUE(alert);
        // The alert object exists from the start. It must not be announced before it is opened.
        EXPECT_FALSE(screenReader->named(c.title, AccessibilityBus::dialog));
        QMetaObject::invokeMethod(alert, "open");
        ASSERT_TRUE(waitUntil([&] { return alert->property("opened").toBool(); }));
        // Looked up by title and role together, so a plain label with the same text would not do.
        const std::optional<AccessibilityBus::Node> dialog = screenReader->named(c.title, AccessibilityBus::dialog);
        ASSERT_TRUE(dialog) << "no dialog named so";
        EXPECT_TRUE(screenReader->find([&](const auto& node) { return screenReader->name(node) == c.message; }, dialog));
        QMetaObject::invokeMethod(alert, "close");
        // visible and not opened: it turns false when the closing has ended, and until then the
        // alert may rightly still be read.
        ASSERT_TRUE(waitUntil([&] { return !alert->property("visible").toBool(); }));
        EXPECT_FALSE(screenReader->isShowing(*dialog));
        // Without a role this time: nothing at all may still carry the title.
        EXPECT_FALSE(screenReader->named(c.title));
    }
}

TEST_F(MainWindowViewTest, FoldersAreMadeAndRenamedFromTheSidebar)
{
    signedInWindow();
    // The sidebar has its folders from here on, and the duplicate name further down relies on this
    // one.
    ASSERT_TRUE(folderRow(u"Kunder"_s));

    // "Ny mappe": the sheet opens with its name selected, so typing replaces it.
    click(find(u"newFolderButton"_s));
    ASSERT_TRUE(waitUntil([&] { return popupOpen(u"newFolderSheet"_s); }));
    QQuickItem* field = inSheet(u"newFolderSheet"_s, u"folderNameField"_s);
    ASSERT_TRUE(field);
    // Typing starts when the field has the focus, or the first letters would be lost. The default
    // name is selected as a whole, so the first key replaces it.
    EXPECT_TRUE(waitUntil([&] { return field->hasActiveFocus(); }));
    EXPECT_EQ(field->property("selectedText").toString(), u"Ny mappe"_s);
    // The spaces around the name are cut off: the row and the back-end both have "Styret".
    type(u"  Styret "_s);
    QTest::keyClick(&window(), Qt::Key_Return);
    EXPECT_TRUE(waitUntil([&] { return !popupOpen(u"newFolderSheet"_s); }));
    ASSERT_TRUE(folderRow(u"Styret"_s)) << folderNames().join(u", "_s).toStdString();
    EXPECT_TRUE(folderNames().contains(u"Styret"_s));

    // A name the user already has: the alert says so, and OK closes it.
    click(find(u"newFolderButton"_s));
    ASSERT_TRUE(waitUntil([&] { return popupOpen(u"newFolderSheet"_s); }));
    type(u"Kunder"_s);
    // Confirmed with the button here and with Return above, so both ways are covered.
    click(inSheet(u"newFolderSheet"_s, u"folderSheetConfirm"_s));
    // The refusal comes with the back-end's answer, so the alert is waited for.
    ASSERT_TRUE(waitUntil([&] { return popupOpen(u"folderErrorAlert"_s); }));
    EXPECT_EQ(find<QObject>(u"folderErrorAlert"_s)->property("message").toString(),
              u"Du har allerede en mappe med dette navnet."_s);
    EXPECT_EQ(find<QObject>(u"folderErrorAlert"_s)->property("title").toString(), u"Kunne ikke fullføre"_s);
    click(find(u"folderErrorOK"_s));
    EXPECT_TRUE(waitUntil([&] { return !popupOpen(u"folderErrorAlert"_s); }));

    // Only spaces: the confirm button is off and Escape cancels; nothing is sent.
    const int posts = requests(u"POST"_s, u"/api/folders"_s);
    click(find(u"newFolderButton"_s));
    ASSERT_TRUE(waitUntil([&] { return popupOpen(u"newFolderSheet"_s); }));
    type(u"   "_s);
    // Trimmed, the three spaces leave no name. Return has to respect the disabled button as well,
    // so the sheet is still open after it.
    EXPECT_FALSE(inSheet(u"newFolderSheet"_s, u"folderSheetConfirm"_s)->isEnabled());
    QTest::keyClick(&window(), Qt::Key_Return);
    EXPECT_TRUE(popupOpen(u"newFolderSheet"_s));
    QTest::keyClick(&window(), Qt::Key_Escape);
    EXPECT_TRUE(waitUntil([&] { return !popupOpen(u"newFolderSheet"_s); }));
    EXPECT_EQ(requests(u"POST"_s, u"/api/folders"_s), posts);

    // Rename from the row's context menu: the sheet holds the current name.
    click(folderRow(u"Styret"_s), Qt::RightButton);
    QQuickItem* rename = nullptr;
    // The menu opens a little after the click. Closed menus are not searched, so the entry is
    // found once it can be clicked.
    ASSERT_TRUE(waitUntil([&] { return (rename = withText(u"Gi nytt navn"_s)) != nullptr; }));
    click(rename);
    ASSERT_TRUE(waitUntil([&] { return popupOpen(u"renameSheet"_s); }));
    QQuickItem* renameField = inSheet(u"renameSheet"_s, u"folderNameField"_s);
    ASSERT_TRUE(renameField);
    // The whole current name is selected, so what is typed next replaces it as in the sheet for
    // new folders.
    EXPECT_TRUE(waitUntil([&] { return renameField->property("selectedText").toString() == u"Styret"_s; }));
    // The same name with spaces around it sends nothing.
    type(u" Styret "_s);
    QTest::keyClick(&window(), Qt::Key_Return);
    // The sheet closes as it does after a real change. That no request was made shows just in the
    // back-end's count.
    EXPECT_TRUE(waitUntil([&] { return !popupOpen(u"renameSheet"_s); }));
    EXPECT_EQ(requests(u"PATCH"_s, u"/api/folders/"_s), 0);

    click(folderRow(u"Styret"_s), Qt::RightButton);
    ASSERT_TRUE(waitUntil([&] { return (rename = withText(u"Gi nytt navn"_s)) != nullptr; }));
    click(rename);
    ASSERT_TRUE(waitUntil([&] { return popupOpen(u"renameSheet"_s); }));
    // A change of case alone is a new name: this one is sent, and the folder does not clash with
    // itself.
    type(u"styret"_s);
    click(inSheet(u"renameSheet"_s, u"folderSheetConfirm"_s));
    EXPECT_TRUE(folderRow(u"styret"_s));
    EXPECT_TRUE(folderNames().contains(u"styret"_s));
    EXPECT_EQ(requests(u"PATCH"_s, u"/api/folders/"_s), 1);
}

TEST_F(MainWindowViewTest, SessionsDroppedOnRowsAreFiledAndADeletedFolderGivesTheSelectionBack)
{
    // Planted in no folder, so the drop below is what files it.
    const QString session = plantSession();
    signedInWindow();
    QQuickItem* kunder = folderRow(u"Kunder"_s);
    ASSERT_TRUE(kunder);

    // A session id is filed into the folder under it.
    EXPECT_TRUE(dropText(kunder, session));
    // The row takes the drop at once and the request follows, so the result is awaited in the
    // back-end's store.
    EXPECT_TRUE(waitUntil([&] { return folderOf(session) == QJsonValue(u"f-kunder"_s); }));
    // The mark on the row under the drag must be gone after the drop.
    EXPECT_EQ(shell().dropTargetKey(), u""_s);

    // Anything else is refused and sends nothing.
    const int patches = requests(u"PATCH"_s, u"/api/sessions/"_s);
    // A file's name is text as well, so the row has to look at what the text says.
    EXPECT_FALSE(dropText(kunder, u"Møtenotat.md"_s));
    // The same id in capitals and without its hyphens is refused too: it must be written just as
    // the notes list hands it over.
    EXPECT_FALSE(dropText(find(u"allNotesRow"_s), session.toUpper().remove(u'-')));
    EXPECT_EQ(requests(u"PATCH"_s, u"/api/sessions/"_s), patches);

    // A refused move says nothing, and the session stays where it was.
    peers().server->controlPost(
        u"/__fail"_s,
        QJsonDocument(QJsonObject{{u"method"_s, u"PATCH"_s}, {u"path"_s, u"^/api/sessions/"_s}, {u"status"_s, 500}}));
    // The row accepts the drop although the request is going to fail, because it answers before
    // the back-end does.
    EXPECT_TRUE(dropText(find(u"allNotesRow"_s), session));
    // The refused request counts as well, hence one more than before.
    ASSERT_TRUE(waitUntil([&] { return requests(u"PATCH"_s, u"/api/sessions/"_s) == patches + 1; }));
    // The answer must have been handled by now; checked earlier, the missing alert would prove
    // nothing.
    ASSERT_TRUE(waitUntil([&] { return shell().tasksInFlight() == 0; }));
    EXPECT_FALSE(popupOpen(u"folderErrorAlert"_s));
    EXPECT_EQ(shell().folderError(), u""_s);
    EXPECT_EQ(folderOf(session), QJsonValue(u"f-kunder"_s));

    // On "Notater" the session leaves its folder.
    EXPECT_TRUE(dropText(find(u"allNotesRow"_s), session));
    // Null and not undefined: the session is still there and has no folder.
    EXPECT_TRUE(waitUntil([&] { return folderOf(session) == QJsonValue(QJsonValue::Null); }));

    // Deleting the selected folder selects "Notater" again.
    click(kunder);
    // A folder's key is "folder:id:" and its id, while the row for all notes has "folder:all".
    EXPECT_EQ(shell().selectedKey(), u"folder:id:f-kunder"_s);
    EXPECT_EQ(rig.model->mainWindowSection(), MainSidebarItem::notes);
    click(kunder, Qt::RightButton);
    QQuickItem* remove = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (remove = withText(u"Slett mappe…"_s)) != nullptr; }));
    click(remove);
    ASSERT_TRUE(waitUntil([&] { return popupOpen(u"deleteFolderAlert"_s); }));
    EXPECT_EQ(find<QObject>(u"deleteFolderAlert"_s)->property("message").toString(),
              u"Notatene beholdes, men mister mappetilknytningen."_s);
    click(find(u"deleteFolderConfirm"_s));
    // First the back-end loses the folder, then its row goes, and after that the selection is
    // looked at.
    EXPECT_TRUE(waitUntil([&] { return !folderNames().contains(u"Kunder"_s); }));
    EXPECT_TRUE(waitUntil([&] { return find(u"folderRow:Kunder"_s) == nullptr; }));
    // The window's selection and the model's folder are two values, and both have to fall back to
    // all notes.
    EXPECT_EQ(shell().selectedKey(), u"folder:all"_s);
    EXPECT_EQ(rig.model->selectedFolder(), FolderChoice::allFolders());
}

TEST_F(MainWindowViewTest, SectionRowsOpenTheirPagesAndTheWindowIsPhotographed)
{
    signedInWindow();
    ASSERT_TRUE(folderRow(u"Kunder"_s));
    // Gives the pictures below a number beside the notes.
    rig.model->setLibraryCount(57);

    QQuickItem* dictionary = withText(u"Ordbok"_s);
    ASSERT_TRUE(dictionary);
    // Clicked to start from another section, so that the change back to the notes further down can
    // be seen.
    click(dictionary);
    EXPECT_EQ(rig.model->mainWindowSection(), MainSidebarItem::dictionary);
    EXPECT_TRUE(waitUntil([&] { return find(u"page:dictionary"_s) != nullptr; }));
    EXPECT_TRUE(find(u"gateHost"_s));

    // The rows are reached with Tab and chosen with Return.
    for (int presses = 0; presses < 12 && window().activeFocusItem() != find(u"allNotesRow"_s); ++presses)
        QTest::keyClick(&window(), Qt::Key_Tab);
    // The loop stops as soon as the row has the focus and gives up after 12 presses, so a broken
    // tab order fails here instead of hanging.
    ASSERT_EQ(window().activeFocusItem(), find(u"allNotesRow"_s));
    QTest::keyClick(&window(), Qt::Key_Return);
    EXPECT_EQ(shell().selectedKey(), u"folder:all"_s);
    EXPECT_EQ(rig.model->mainWindowSection(), MainSidebarItem::notes);

    // A deep link's section moves the sidebar.
    rig.model->setMainWindowSection(MainSidebarItem::trash);
    // The selection follows the model without a click, and at once: nothing is awaited here.
    EXPECT_EQ(shell().selectedKey(), u"item:trash"_s);

    rig.model->setMainWindowSection(MainSidebarItem::notes);
    // The content fades in, and a picture taken before full opacity would show it half
    // transparent.
    EXPECT_TRUE(waitUntil([&] { return find(u"splitView"_s)->opacity() == 1; }));
    // Going offline brings up the indicator, so that it is in the pictures too.
    rig.offline.setOffline(true);
    ASSERT_TRUE(waitUntil([&] { return find(u"offlineIndicator"_s)->isVisible(); }));
    EXPECT_EQ(writeViewShots(window(), u"shell-main"_s).size(), 4);
    rig.offline.setOffline(false);
    EXPECT_TRUE(waitUntil([&] { return !find(u"offlineIndicator"_s)->isVisible(); }));

    click(find(u"newFolderButton"_s));
    ASSERT_TRUE(waitUntil([&] { return popupOpen(u"newFolderSheet"_s); }));
    EXPECT_EQ(writeViewShots(window(), u"shell-folder-sheet"_s).size(), 4);
    QTest::keyClick(&window(), Qt::Key_Escape);
    EXPECT_TRUE(waitUntil([&] { return !popupOpen(u"newFolderSheet"_s); }));

    click(folderRow(u"Kunder"_s), Qt::RightButton);
    QQuickItem* remove = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (remove = withText(u"Slett mappe…"_s)) != nullptr; }));
    click(remove);
    ASSERT_TRUE(waitUntil([&] { return popupOpen(u"deleteFolderAlert"_s); }));
    EXPECT_EQ(writeViewShots(window(), u"shell-delete-folder"_s).size(), 4);
    // Cancelled, so the folder must still be in the back-end's store afterwards.
    click(find(u"deleteFolderCancel"_s));
    EXPECT_TRUE(waitUntil([&] { return !popupOpen(u"deleteFolderAlert"_s); }));
    EXPECT_TRUE(folderNames().contains(u"Kunder"_s));
}

// Up and Down walk the sidebar's rows as they stand, passing the headers
// by, and the selection and the focus mark go with them; Enter chooses a
// command row as Return does.
TEST_F(MainWindowViewTest, TheArrowKeysMoveTheSidebarsSelectionWithItsFocusMark)
{
    signedInWindow();
    // Waits for the last folder, because the walk below counts on both folders having their rows.
    ASSERT_TRUE(folderRow(u"Prosjekt Nord"_s));
    window().requestActivate();
    // Keys and the active focus item belong to the active window, so the walk waits for that.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window()));
    // Focus given as if by Tab, since the mark is meant for people who use the keyboard.
    find(u"allNotesRow"_s)->forceActiveFocus(Qt::TabFocusReason);

    struct Step {
        Qt::Key key;
        QString selected;
    };
    // From "folder:all" seven steps down and eight up. The last row and the first are each
    // expected twice, because a further press at an end stays there and does not wrap around.
    const std::array steps{
        Step{Qt::Key_Down, u"folder:id:f-kunder"_s}, Step{Qt::Key_Down, u"folder:id:f-nord"_s},
        Step{Qt::Key_Down, u"item:sharedWithMe"_s},  Step{Qt::Key_Down, u"item:routines"_s},
        Step{Qt::Key_Down, u"item:dictionary"_s},    Step{Qt::Key_Down, u"item:trash"_s},
        Step{Qt::Key_Down, u"item:trash"_s},         Step{Qt::Key_Up, u"item:dictionary"_s},
        Step{Qt::Key_Up, u"item:routines"_s},        Step{Qt::Key_Up, u"item:sharedWithMe"_s},
        Step{Qt::Key_Up, u"folder:id:f-nord"_s},     Step{Qt::Key_Up, u"folder:id:f-kunder"_s},
        Step{Qt::Key_Up, u"folder:all"_s},           Step{Qt::Key_Up, u"item:newNote"_s},
        Step{Qt::Key_Up, u"item:newNote"_s},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.selected.toStdString());
        // The selection is read straight after the key, so it has to move before the key event
        // returns.
        QTest::keyClick(&window(), step.key);
        EXPECT_EQ(shell().selectedKey(), step.selected);
        QQuickItem* focused = window().activeFocusItem();
        ASSERT_TRUE(focused);
        // Selection and focus are separate, so the row that has the focus must carry the same key
        // as the selection.
        EXPECT_EQ(focused->property("selectionKey").toString(), step.selected);
        QQuickItem* ring = focused->findChild<QQuickItem*>(u"focusRing"_s);
        EXPECT_TRUE(ring && ring->isVisible());
    }
    EXPECT_EQ(writeViewShots(window(), u"shell-sidebar-focus"_s).size(), 4);

    // Without a tray the panel's commands are rows too.
    shell().setTrayAvailable(false);
    QQuickItem* settings = find(u"settingsCommand"_s);
    // find() returns the command while it is still hidden, and focus is given once it can be seen.
    ASSERT_TRUE(waitUntil([&] { return settings->isVisible(); }));
    settings->forceActiveFocus(Qt::TabFocusReason);
    QQuickItem* ring = settings->findChild<QQuickItem*>(u"focusRing"_s);
    EXPECT_TRUE(ring && ring->isVisible());
    // Qt tells the keypad's Enter from Return, so a row that handled Return alone would fail here.
    QTest::keyClick(&window(), Qt::Key_Enter);
    EXPECT_TRUE(waitUntil([&] { return application->window(OrvaneApplication::settingsWindowID) != nullptr; }));
    if (QQuickWindow* opened = application->window(OrvaneApplication::settingsWindowID))
        opened->close();
}

TEST_F(MainWindowViewTest, TheWindowLeadsThroughEachSignInGateToItsContent)
{
    rig.launch();
    EXPECT_TRUE(waitUntil([&] { return rig.model->liveUpdates() != nullptr; }));
    openWindow();
    ASSERT_TRUE(waitUntil([&] { return rig.model->phaseKind() == SessionPhase::Kind::signedOut; }));

    // The picture's name, the phase put on the session, the item that must be visible, and a text
    // found in it for that phase alone.
    struct Gate {
        const char* shot;
        SessionPhase phase;
        const char* shown;
        QString text;
    };
    const Organisation fjord{u"o-a"_s, u"Fjordkontoret"_s};
    // A second organisation, unknown to the back-end's account. Its name on screen shows that the
    // list comes from the phase.
    const Organisation havn{u"o-b"_s, u"Havnekontoret"_s};
    const std::array gates{
        Gate{"app-main-signed-out", SessionPhase::signedOut(), "welcomeContent", u"Logg inn"_s},
        Gate{"app-main-waiting", SessionPhase::signingIn(), "welcomeContent", u"Åpner pålogging i nettleseren…"_s},
        Gate{"app-main-no-access", SessionPhase::noAccess(u"Brukeren har ikke tilgang."_s), "welcomeContent",
             u"Brukeren har ikke tilgang."_s},
        Gate{"app-main-org-picker",
             SessionPhase::orgPicking(UserProfile{u"u-1"_s, u"kari@example.no"_s, u"Kari"_s}, {fjord, havn}), "welcomeContent",
             u"Havnekontoret"_s},
    };
    for (const Gate& gate : gates) {
        SCOPED_TRACE(gate.shot);
        // The phase is set directly, so each gate is reached without the provider's pages.
        rig.model->session().setPhase(gate.phase);
        // The item is looked up anew at each try, since it may not exist yet while the phase
        // changes.
        EXPECT_TRUE(waitUntil([&] { return find(u"welcome"_s) && find(u"welcome"_s)->opacity() == 1; }));
        EXPECT_EQ(find(u"sidebar"_s), nullptr);
        QQuickItem* shown = find(QString::fromLatin1(gate.shown));
        ASSERT_TRUE(shown);
        EXPECT_TRUE(waitUntil([&] { return shown->isVisible(); }));
        EXPECT_TRUE(waitUntil([&] { return shows(shown, gate.text); }));
        // Four pictures are the two sizes of mainWindowSizes in both schemes.
        EXPECT_EQ(writeViewShots(window(), QString::fromLatin1(gate.shot), mainWindowSizes, TextLayoutCheck::on).size(), 4);
    }

    // Signed in with an organisation: the sidebar and a section's page.
    rig.model->session().setPhase(SessionPhase::signedOut());
    bool ready = false;
    QObject context;
    // signedInWindow() would launch again and make a new application, while this test wants the
    // window that is already open to change. So the sign-in is done here in the same way.
    QObject::connect(rig.model.get(), &AppViewModel::organisationReady, &context, [&ready] { ready = true; });
    runTask(rig.model->session().signIn(), 60s);
    ASSERT_TRUE(waitUntil([&] { return ready; }, 30s)) << rig.logLines().join(u"\n"_s).toStdString();
    ASSERT_TRUE(waitUntil([&] { return find(u"splitView"_s) && find(u"splitView"_s)->opacity() == 1; }));
    ASSERT_TRUE(folderRow(u"Kunder"_s));
    // The section the model chose, with its page.
    EXPECT_TRUE(page(shell().section())) << shell().section().toStdString();
    EXPECT_EQ(writeViewShots(window(), u"app-main-content"_s, mainWindowSizes, TextLayoutCheck::on).size(), 4);
}

TEST_F(MainWindowViewTest, EachSidebarSectionShowsItsPaneAndTheNotesShowTheSelectedNote)
{
    // Planted before the sign-in, so that the first load of the notes already has it.
    const QString session = plantSessionWithNote(u"Leverandørmøte"_s, u"# Referat\n\nVi valgte ny leverandør."_s);
    signedInWindow();
    ASSERT_TRUE(folderRow(u"Kunder"_s));

    struct Section {
        QString row;
        QString page;
        QString text;
    };
    // The notes come last because the rest of the test goes on from that page. The text is one the
    // page itself must show, so an empty pane does not pass.
    const std::array sections{
        Section{u"Nytt notat"_s, u"newNote"_s, u"Hurtigopptak"_s},
        Section{u"Rutiner"_s, u"routines"_s, u"Ny rutine"_s},
        Section{u"Delt med meg"_s, u"sharedWithMe"_s, u"Ingen delte notater"_s},
        Section{u"Ordbok"_s, u"dictionary"_s, u"Korreksjon"_s},
        Section{u"Papirkurv"_s, u"trash"_s, u"Papirkurven er tom"_s},
        Section{u"Notater"_s, u"notes"_s, u"Leverandørmøte"_s},
    };
    for (const Section& section : sections) {
        SCOPED_TRACE(section.page.toStdString());
        QQuickItem* row = withText(section.row);
        ASSERT_TRUE(row);
        click(row);
        QQuickItem* shown = page(section.page);
        ASSERT_TRUE(shown);
        // Some pages wait for the back-end, hence the longer limit.
        EXPECT_TRUE(waitUntil([&] { return shows(shown, section.text); }, 30s));
        EXPECT_EQ(writeViewShots(window(), u"app-main-"_s + section.page, mainWindowSizes, TextLayoutCheck::on).size(), 4);
    }

    // A session chosen in the list shows its note in the detail beside it.
    NotesHistoryModel& notes = *application->pages().notes();
    // The model has its rows before the list shows them, so both are waited for in turn.
    ASSERT_TRUE(waitUntil([&] { return notes.rows()->rowCount() > 0; }));
    QQuickItem* row = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (row = withText(u"Leverandørmøte"_s)) != nullptr; }));
    click(row);
    EXPECT_TRUE(waitUntil([&] { return notes.selectedSessionIDText() == session; }));
    QQuickItem* detail = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (detail = find(u"noteDetail"_s)) != nullptr; }));
    // The item on screen and the pane behind it are checked separately: the pane must hold the
    // session that was clicked.
    EXPECT_EQ(application->pages().noteDetail()->sessionID(), session);
    EXPECT_TRUE(waitUntil(
        [&] { return application->pages().noteDetail()->content()->bodyKind() == NoteDetailContent::BodyKind::Document; }, 30s))
        << rig.logLines().join(u"\n"_s).toStdString();
    // Read from the text field on screen and not from the model. The heading is part of the same
    // text, so the sentence is looked for inside it.
    EXPECT_TRUE(waitUntil([&] {
        return find(u"documentView"_s)
            ->property("textEdit")
            .value<QQuickItem*>()
            ->property("text")
            .toString()
            .contains(u"ny leverandør"_s);
    }));
    // The section's toolbar above the detail belongs to the note on screen.
    ASSERT_TRUE(find(u"detailToolbar"_s));
    EXPECT_TRUE(waitUntil([&] { return application->pages().detailToolbar()->statusMenuEnabled(); }));
    // Without a selected note both sides would be empty text. The toolbar being enabled just above
    // rules out an early comparison.
    EXPECT_EQ(application->pages().detailToolbar()->selectedNoteIDText(),
              application->pages().noteDetail()->selectedNoteID().value_or(QString()));
    EXPECT_EQ(writeViewShots(window(), u"app-main-note"_s, mainWindowSizes, TextLayoutCheck::on).size(), 4);

    // "Del…" opens the note's sharing panel under the button.
    click(withText(u"Del…"_s));
    // The panel lies over the window and not inside the detail, so the search starts at the
    // window's content.
    EXPECT_TRUE(waitUntil([&] { return shows(window().contentItem(), u"Del notatet"_s); }));
    EXPECT_EQ(writeViewShots(window(), u"app-main-share"_s, mainWindowSizes, TextLayoutCheck::on).size(), 4);
    QTest::keyClick(&window(), Qt::Key_Escape);
    EXPECT_TRUE(waitUntil([&] { return !shows(window().contentItem(), u"Del notatet"_s); }));

    // A double click on the row opens the session's own "Notat" window with
    // the same note.
    QTest::mouseDClick(&window(), Qt::LeftButton, {}, centre(row));
    QQuickWindow* note = nullptr;
    // The window is kept under its session's id, which is how the double click's result is found.
    ASSERT_TRUE(waitUntil([&] { return (note = application->sessionWindow(session)) != nullptr; }));
    EXPECT_TRUE(QTest::qWaitForWindowExposed(note));
    // find() looks in the main window alone, and the note window has an item of the same name, so
    // it is searched directly.
    QQuickItem* document = findItem(note->contentItem(), u"documentView"_s);
    ASSERT_TRUE(document);
    EXPECT_TRUE(waitUntil(
        [&] {
            return document->isVisible() &&
                   document->property("textEdit").value<QQuickItem*>()->property("text").toString().contains(u"ny leverandør"_s);
        },
        30s));
}

// The detail beside the list shows the list's newer copy of its session
// after a reload: a recording that ended, a name the back-end gave it and a
// note that replaced the first one, without the row being chosen again.
TEST_F(MainWindowViewTest, TheNoteDetailFollowsAReloadOfItsSession)
{
    // This text is the first draft, which the reload has to replace.
    const QString session = plantSessionWithNote(u"Ukemøte"_s, u"# Referat\n\nFørste utkast."_s);
    // Sets the state the back-end reports for the session, without a recording in the application.
    const auto present = [&](const QString& state) {
        peers().server->controlPost(u"/__presentation"_s,
                                    QJsonDocument(QJsonObject{{u"session_id"_s, session}, {u"state"_s, state}}));
    };
    // Before the sign-in, so that the list's first copy of the session is one being recorded.
    present(u"recording"_s);
    signedInWindow();
    rig.model->setMainWindowSection(MainSidebarItem::notes);
    QQuickItem* row = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (row = withText(u"Ukemøte"_s)) != nullptr; }, 30s));
    click(row);
    NoteDetailPane& pane = *application->pages().noteDetail();
    // The pane must hold the old state before anything changes, or the checks at the end could
    // pass without a reload.
    ASSERT_TRUE(waitUntil([&] { return pane.sessionID() == session && pane.header()->badgeLabel() == u"Tar opp"_s; }, 30s))
        << pane.header()->badgeLabel().toStdString();
    ASSERT_TRUE(waitUntil([&] { return pane.content()->bodyKind() == NoteDetailContent::BodyKind::Document; }, 30s));

    // Read before the next note is planted: the first note is the last in the store just now, and
    // its id is needed to delete it.
    const QJsonObject first = store()[u"notes"_s].toArray().last().toObject();
    // The same session id, so the title changes and a second note joins the first. The first is
    // deleted after that, so the session is at no time without a note.
    peers().server->controlPost(
        u"/__store/session"_s,
        QJsonDocument(QJsonObject{{u"id"_s, session},
                                  {u"title"_s, u"Ukemøte med kunden"_s},
                                  {u"notes"_s, QJsonArray{QJsonObject{{u"status"_s, u"finalized"_s},
                                                                      {u"custom_title"_s, u"Sammendrag"_s},
                                                                      {u"draft_content"_s, u"Kunden sa ja."_s}}}}}));
    peers().server->controlPost(u"/__notes/delete"_s, QJsonDocument(QJsonObject{{u"id"_s, first[u"id"_s]}}));
    present(u"ready"_s);
    // The changes above went straight into the back-end and the window knows nothing of them. A
    // new revision number is what makes the list load again.
    rig.model->setSessionsRevision(rig.model->sessionsRevision() + 1);

    // Badge and title are awaited together, since both come with the reloaded session.
    EXPECT_TRUE(waitUntil(
        [&] { return pane.header()->badgeLabel() != u"Tar opp"_s && pane.header()->titleDraft() == u"Ukemøte med kunden"_s; },
        30s))
        << pane.header()->badgeLabel().toStdString() << " / " << pane.header()->titleDraft().toStdString();
    // The note that was selected no longer exists, so the selection has to move to the one that
    // took its place.
    EXPECT_TRUE(waitUntil([&] { return pane.header()->selectedNoteTitle() == u"Sammendrag"_s; }, 30s))
        << pane.header()->selectedNoteTitle().toStdString();
    EXPECT_TRUE(waitUntil([&] { return shows(find(u"noteDetail"_s), u"Ukemøte med kunden"_s); }));
}

// Where no tray is, the window offers the tray panel's commands: the
// settings, the update check and quitting, each doing what it says.
TEST_F(MainWindowViewTest, WithoutATrayTheSidebarOffersTheTrayPanelsCommands)
{
    signedInWindow();
    QQuickItem* commands = find(u"applicationCommands"_s);
    ASSERT_TRUE(commands);
    EXPECT_FALSE(commands->isVisible()) << "a tray is there: the panel has the commands";

    shell().setTrayAvailable(false);
    // One switch in the window's model shows the commands and hides them again, with no restart.
    ASSERT_TRUE(waitUntil([&] { return commands->isVisible(); }));
    EXPECT_TRUE(find(u"updateCommand"_s)->isEnabled());
    EXPECT_EQ(find(u"quitCommand"_s)->property("title").toString(), u"Avslutt Orvane"_s);
    EXPECT_EQ(writeViewShots(window(), u"shell-main-no-tray"_s).size(), 4);

    click(find(u"settingsCommand"_s));
    EXPECT_TRUE(waitUntil([&] { return application->window(OrvaneApplication::settingsWindowID) != nullptr; }));
    // Closed so that it does not cover the main window for the clicks that follow.
    if (QQuickWindow* settings = application->window(OrvaneApplication::settingsWindowID))
        settings->close();

    int quits = 0;
    // The request to quit is a signal and is merely counted here, so the test goes on after it.
    QObject::connect(application.get(), &OrvaneApplication::quitRequested, [&quits] { ++quits; });
    click(find(u"quitCommand"_s));
    EXPECT_EQ(quits, 1);

    // A check under way: the command waits for it.
    shell().setCanCheckForUpdates(false);
    // Disabled but still in its place: the update command does not disappear during a check.
    EXPECT_FALSE(find(u"updateCommand"_s)->isEnabled());

    shell().setTrayAvailable(true);
    EXPECT_TRUE(waitUntil([&] { return !commands->isVisible(); }));
}

// Signed out, the sidebar with the commands is not shown: without a tray
// the welcome screen still lets the user quit.
TEST_F(MainWindowViewTest, WithoutATraySignedOutTheWelcomeScreenOffersToQuit)
{
    rig.launch();
    EXPECT_TRUE(waitUntil([&] { return rig.model->liveUpdates() != nullptr; }));
    openWindow();
    ASSERT_TRUE(waitUntil([&] { return rig.model->phaseKind() == SessionPhase::Kind::signedOut; }));
    // The welcome screen exists whether or not there is a tray; the button on it is what depends
    // on the tray.
    ASSERT_TRUE(waitUntil([&] { return find(u"welcome"_s) && find(u"welcome"_s)->opacity() == 1; }));
    QQuickItem* quit = find(u"welcomeQuit"_s);
    ASSERT_TRUE(quit);
    EXPECT_FALSE(quit->isVisible()) << "a tray is there: its panel quits";

    shell().setTrayAvailable(false);
    // The same switch as for the sidebar's commands, here with nobody signed in.
    ASSERT_TRUE(waitUntil([&] { return quit->isVisible(); }));
    EXPECT_TRUE(shows(quit, u"Avslutt Orvane"_s));
    EXPECT_EQ(writeViewShots(window(), u"app-main-signed-out-no-tray"_s, mainWindowSizes, TextLayoutCheck::on).size(), 4);
    int quits = 0;
    QObject::connect(application.get(), &OrvaneApplication::quitRequested, [&quits] { ++quits; });
    click(quit);
    EXPECT_EQ(quits, 1);
}

TEST_F(MainWindowViewTest, TheTrayPanelOffersTheSignInAndOpensTheWindowAndQuits)
{
    rig.launch();
    EXPECT_TRUE(waitUntil([&] { return rig.model->liveUpdates() != nullptr; }));
    ASSERT_TRUE(waitUntil([&] { return rig.model->phaseKind() == SessionPhase::Kind::signedOut; }));
    // No main window is opened: the panel has to work before there is one.
    makeApplication();

    // Beside an icon at the top of the screen: below it.
    application->showTrayPanel(QRect(40, 0, 24, 24));
    ASSERT_TRUE(application->trayPanel());
    QQuickView& panel = *application->trayPanel()->window();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&panel));
    // The icon covers the rows 0 to 23, so a panel below it starts at 24 or lower.
    EXPECT_GE(panel.position().y(), 24);
    QQuickItem* signIn = nullptr;
    // The panel is a window of its own, so its items are searched from its own content.
    ASSERT_TRUE(waitUntil([&] { return (signIn = findItem(panel.contentItem(), u"signedOutSectionSignIn"_s)) != nullptr; }));
    EXPECT_TRUE(signIn->isVisible());
    EXPECT_EQ(signIn->property("text").toString(), u"Logg inn"_s);
    rig.model->session().setPhase(SessionPhase::signingIn());
    // The panel follows the session's phase while it is open.
    EXPECT_TRUE(waitUntil([&] { return shows(panel.contentItem(), u"Åpner pålogging…"_s); }));
    rig.model->session().setPhase(SessionPhase::signedOut());

    // The panel's requests reach the window opener and the quit road.
    application->trayPanel()->panel()->openMainWindow();
    QQuickWindow* main = nullptr;
    // The window did not exist until now, so the panel's request also has to create it.
    ASSERT_TRUE(waitUntil([&] { return (main = application->window(OrvaneApplication::mainWindowID)) != nullptr; }));
    EXPECT_TRUE(QTest::qWaitForWindowExposed(main));
    int quits = 0;
    QObject::connect(application.get(), &OrvaneApplication::quitRequested, [&quits] { ++quits; });
    application->trayPanel()->panel()->quit();
    EXPECT_EQ(quits, 1);
}

// The floating panel reaches the windows through the application: a meeting
// offer accepted while no recording can start brings the application
// forward (its main window, where none shows), and the recording pill's
// open button opens the main window at the recording in the notes.
TEST_F(MainWindowViewTest, TheFloatingPanelBringsTheApplicationForwardAndOpensTheRecording)
{
    rig.launch();
    EXPECT_TRUE(waitUntil([&] { return rig.model->liveUpdates() != nullptr; }));
    ASSERT_TRUE(waitUntil([&] { return rig.model->phaseKind() == SessionPhase::Kind::signedOut; }));
    makeApplication();
    // Nothing has opened the window yet, so its appearance below is the result of the accepted
    // offer.
    ASSERT_EQ(application->window(OrvaneApplication::mainWindowID), nullptr);

    const MeetingDetection zoom{4242, u"us.zoom.Zoom"_s, u"Zoom"_s, {}, QDateTime::currentDateTimeUtc()};
    // Signed out, no recording can start, so accepting the offer asks for the application to come
    // forward instead.
    EXPECT_EQ(rig.model->meetingPrompts().acceptMeetingPrompt(zoom), MeetingPromptAcceptance::bringToFront);
    // A closed window is kept and merely hidden, so being there is not enough: it must be visible.
    const auto mainShown = [&] {
        QQuickWindow* main = application->window(OrvaneApplication::mainWindowID);
        return main && main->isVisible();
    };
    ASSERT_TRUE(waitUntil(mainShown));
    EXPECT_TRUE(QTest::qWaitForWindowActive(application->window(OrvaneApplication::mainWindowID)));
    application->window(OrvaneApplication::mainWindowID)->close();
    ASSERT_TRUE(waitUntil([&] { return !mainShown(); }));

    // Outside a recording the pill's open button does nothing.
    rig.model->floatingPanel().callbacks().onOpenRecordingTapped();
    // Lets work that was put off run, so that a window opened late would be noticed.
    QCoreApplication::processEvents();
    EXPECT_FALSE(mainShown());

    rig.model->session().setPhase(SessionPhase::recording(u"s-live"_s, u"i-live"_s));
    // Another section first, so that the change to the notes can be seen.
    rig.model->setMainWindowSection(MainSidebarItem::newNote);
    rig.model->floatingPanel().callbacks().onOpenRecordingTapped();
    ASSERT_TRUE(waitUntil(mainShown));
    EXPECT_TRUE(QTest::qWaitForWindowActive(application->window(OrvaneApplication::mainWindowID)));
    EXPECT_EQ(rig.model->mainWindowSection(), MainSidebarItem::notes);
    // The notes are told the first of the two ids given to the recording phase, which is how they
    // find the session to show.
    EXPECT_EQ(rig.model->pendingNotesSessionID(), u"s-live"_s);
    // Ends the made-up recording before the fixture is taken down.
    rig.model->session().setPhase(SessionPhase::signedOut());
}

TEST_F(MainWindowViewTest, SignedOutTheWindowShowsTheWelcomeScreen)
{
    rig.launch();
    EXPECT_TRUE(waitUntil([&] { return rig.model->liveUpdates() != nullptr; }));
    // The window comes up before the phase is known to be signed out, so the welcome screen is
    // waited for.
    QQuickWindow& shown = openWindow();
    EXPECT_TRUE(waitUntil([&] { return rig.model->phaseKind() == SessionPhase::Kind::signedOut; }));
    EXPECT_TRUE(waitUntil([&] { return find(u"welcome"_s) != nullptr && find(u"welcome"_s)->opacity() == 1; }));
    EXPECT_EQ(find(u"sidebar"_s), nullptr);
    EXPECT_EQ(shown.title(), OrvaneBrand::displayName());
    EXPECT_EQ(writeViewShots(shown, u"shell-welcome"_s).size(), 4);

    // The tray icon follows the sign-in's progress.
    EXPECT_EQ(application->trayIndicator(), StatusIndicator::idle);
    rig.model->session().setPhase(SessionPhase::signingIn());
    // The icon's state is read straight after the phase changes, with no waiting in between.
    EXPECT_EQ(application->trayIndicator(), StatusIndicator::working);
    // The welcome screen stays while the sign-in is under way.
    EXPECT_TRUE(find(u"welcome"_s));
    rig.model->session().setPhase(SessionPhase::signedOut(std::nullopt));
    EXPECT_EQ(application->trayIndicator(), StatusIndicator::idle);
}

TEST_F(MainWindowViewTest, EachSessionHasOneNoteWindowAndEveryWindowOpensOnce)
{
    rig.launch();
    EXPECT_TRUE(waitUntil([&] { return rig.model->liveUpdates() != nullptr; }));
    openWindow();
    // The back-end has no session with these ids; the windows open all the same, since each
    // belongs to an id and not to loaded data.
    const QString first = QUuid::createUuid().toString(QUuid::WithoutBraces);
    const QString second = QUuid::createUuid().toString(QUuid::WithoutBraces);
    application->openSession(first);
    QQuickWindow* note = application->sessionWindow(first);
    ASSERT_TRUE(note);
    EXPECT_TRUE(QTest::qWaitForWindowExposed(note));
    EXPECT_EQ(note->title(), u"Notat"_s);
    EXPECT_EQ(note->size(), QSize(860, 680));
    EXPECT_EQ(note->property("viewer").value<SessionViewerWindow*>()->sessionID(), first);
    // Opening the same session again must bring back its window. A second window would show as a
    // different pointer.
    application->openSession(first);
    EXPECT_EQ(application->sessionWindow(first), note);
    application->openSession(second);
    EXPECT_NE(application->sessionWindow(second), note);

    // A window closed and opened again is the same window, shown again.
    QQuickWindow* main = application->window(OrvaneApplication::mainWindowID);
    // Closing hides the window without destroying it, so the pointer can be used and compared
    // below.
    main->close();
    EXPECT_FALSE(main->isVisible());
    application->opener().openMain(OrvaneApplication::mainWindowID);
    EXPECT_EQ(application->window(OrvaneApplication::mainWindowID), main);
    EXPECT_TRUE(main->isVisible());

    application->opener().openMain(OrvaneApplication::setupWindowID);
    QQuickWindow* setup = application->window(OrvaneApplication::setupWindowID);
    ASSERT_TRUE(setup);
    EXPECT_EQ(setup->title(), u"Velkommen til "_s + OrvaneBrand::displayName());
    // Fixed to its content: it cannot be resized.
    EXPECT_EQ(setup->size(), QSize(640, 600));
    // A smallest and a largest size that are equal leave no room to resize.
    EXPECT_EQ(setup->minimumSize(), QSize(640, 600));
    EXPECT_EQ(setup->maximumSize(), QSize(640, 600));
}

TEST_F(MainWindowViewTest, TheSetupWindowOpensOncePerLaunchUntilTheSetupIsDone)
{
    rig.launch();
    EXPECT_TRUE(waitUntil([&] { return rig.model->liveUpdates() != nullptr; }));

    // With the setup done no window is made, and the application stays an accessory because
    // nothing was opened.
    makeApplication(true);
    application->presentSetupOnFirstLaunch();
    EXPECT_EQ(application->window(OrvaneApplication::setupWindowID), nullptr);
    EXPECT_EQ(application->opener().activationPolicy(), MainWindowOpener::ActivationPolicy::accessory);

    // A second application stands for the next launch, this time with the setup still to do.
    makeApplication(false);
    application->presentSetupOnFirstLaunch();
    QQuickWindow* setup = application->window(OrvaneApplication::setupWindowID);
    ASSERT_TRUE(setup);
    EXPECT_TRUE(QTest::qWaitForWindowExposed(setup));
    // The setup window goes through the same policy change as the main window.
    EXPECT_EQ(application->opener().activationPolicy(), MainWindowOpener::ActivationPolicy::regular);
    setup->close();
    // Once per application object: although the setup is still not done, closing the window
    // settles it for this launch.
    application->presentSetupOnFirstLaunch();
    EXPECT_FALSE(setup->isVisible());
}

} // namespace

// The fixture lies in the unnamed namespace closed above, whose names can still be used in the
// rest of the file.
TEST_F(MainWindowViewTest, TheRoutinesSectionStartsOnItsListEachTimeItIsShown)
{
    signedInWindow();
    click(withText(u"Rutiner"_s));
    QQuickItem* routines = page(u"routines"_s);
    ASSERT_TRUE(routines);
    QQuickItem* create = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (create = find(u"newRoutine"_s)) != nullptr; }, 30s));
    click(create);
    QQuickItem* name = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (name = find(u"routineName"_s)) != nullptr; }));
    click(name);
    type(u"Styrem"_s);
    // The draft must really be there first, or its absence at the end would mean nothing.
    ASSERT_TRUE(waitUntil([&] { return name->property("text").toString() == u"Styrem"_s; }));

    // Another section, then back: a new pane on the list, the draft gone.
    click(withText(u"Papirkurv"_s));
    ASSERT_TRUE(page(u"trash"_s));
    click(withText(u"Rutiner"_s));
    // Looked up again, because leaving the section may have destroyed the item found before.
    routines = page(u"routines"_s);
    ASSERT_TRUE(routines);
    auto* pane = routines->property("paneModel").value<RoutinesPaneModel*>();
    ASSERT_TRUE(pane);
    // The model must be back on the list with no editor, and the screen must agree: the button for
    // a new routine is there and the name field is gone.
    EXPECT_EQ(pane->route(), RoutinesPaneModel::Route::List);
    EXPECT_FALSE(pane->editor());
    EXPECT_TRUE(waitUntil([&] { return find(u"newRoutine"_s) != nullptr; }, 30s));
    EXPECT_FALSE(find(u"routineName"_s));
}
