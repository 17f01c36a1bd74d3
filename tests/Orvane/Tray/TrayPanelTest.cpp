// The tray panel in each sign-in phase, in a real window on the test
// session's X server, over a real application model whose back-end cannot
// be reached (the phases are set as the session coordinator sets them).
#include "OrvaneAppCore/Application/AppViewModel.h"
#include "OrvaneClient/Network/ConnectivityMonitor.h"
#include "OrvaneDesign/Tokens/OrvaneDesign.h"
#include "OrvaneDesktopPermissions/ScreenCaptureAPI.h"
#include "OrvanePlatform/UserDefaults.h"
#include "OrvaneRecordingCore/Coordinator/RecordingCoordinator.h"
#include "Tray/LiveRecording.h"
#include "Tray/TrayPanelModel.h"
#include "Tray/TrayPanelWindow.h"

#include "Orvane/Tray/ViewDriver.h"
#include "OrvaneAppCore/Application/AppModelRig.h"
#include "OrvaneRecordingCore/RecordingCoordinatorTestPeer.h"
#include "support/AccessibilityBus.h"
#include "support/SignalCount.h"
#include "support/TextLayout.h"
#include "support/ViewShots.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QPainter>
#include <QScreen>
#include <QQmlEngine>
#include <QQuickView>
#include <QSignalSpy>
#include <qpa/qwindowsysteminterface.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>

namespace orvane {
namespace {

using namespace std::chrono_literals;
using namespace Qt::StringLiterals;
using test::clickItem;
using test::itemNamed;
using test::shows;
using test::textOf;
using test::waitUntil;

// The sound server's monitor cannot be captured.
class NoScreenCapture final : public ScreenCaptureAPI {
public:
    bool preflightAccess() const override { return false; }
    bool requestAccess() override { return false; }
};

// Another window of the application, shown and holding the keyboard.
void showWithTheKeyboard(QQuickView& other)
{
    other.resize(200, 100);
    other.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&other));
    other.requestActivate();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&other));
}

class TrayPanelView : public ::testing::Test {
protected:
    TrayPanelView()
    {
        OrvaneDesign::registerFonts();
        AppViewModel::Platform platform = rig.platform();
        platform.screenCapture = &screenCapture;
        rig.model = std::make_unique<AppViewModel>(test::AppModelRig::environment, platform);
        model = rig.model.get();
        // The launch's restore finds no credentials and signs out; the tests
        // set their phases after it.
        QSignalSpy phases(&model->session(), &SessionCoordinator::phaseChanged);
        EXPECT_TRUE(waitUntil([&] { return model->session().hasAttemptedRestore() && !phases.isEmpty(); }, 20s));
        QCoreApplication::processEvents();
        panel = std::make_unique<TrayPanelWindow>(*model);
    }

    QQuickView& window() { return *panel->window(); }

    void phase(const SessionPhase& next)
    {
        model->session().setPhase(next);
        QCoreApplication::processEvents();
    }

    // The panel's own size: its content's.
    QSize contentSize()
    {
        QQuickItem* root = window().rootObject();
        return QSize(int(std::ceil(root->implicitWidth())), int(std::ceil(root->implicitHeight())));
    }

    // Waits until the window has taken its content's size (the window
    // system answers a resize later).
    bool settled()
    {
        return QTest::qWaitFor([this] { return window().size() == contentSize(); }, 2000);
    }

    void shoot(const QString& name)
    {
        // The section's layout is complete once a frame has been drawn.
        test::settledFrame(window());
        EXPECT_TRUE(settled());
        const QSize own = contentSize();
        // In each scheme the panel is as large as its content, whatever
        // size an earlier section had asked the window system for.
        for (const QString& file : test::writeViewShots(window(), name, {{u"own"_s, own}}, test::TextLayoutCheck::on))
            EXPECT_EQ(QImage(file).size(), own) << file.toStdString();
        window().resize(own);
    }

    NoScreenCapture screenCapture;
    // Nothing answers on this port.
    test::AppModelRig rig{
        test::peerConfiguration(QUrl(u"http://127.0.0.1:9"_s), QUrl(u"http://127.0.0.1:9"_s), u"client"_s, u"org-1"_s)};
    AppViewModel* model = nullptr;
    std::unique_ptr<TrayPanelWindow> panel;
    const UserProfile user{u"user-1"_s, u"kari@example.no"_s, u"Kari Nordmann"_s};
    const Organisation org{u"org-1"_s, u"Fjordklinikken"_s, std::nullopt, std::nullopt};
};

// The application's windows, the panel and its menu share one engine: each
// engine holds its own copy of the compiled views and a heap of its own.
TEST_F(TrayPanelView, ThePanelAndItsAccountMenuAreMadeByTheEngineItIsGiven)
{
    QQmlEngine engine;
    TrayPanelWindow shared(*model, &engine);
    ASSERT_TRUE(shared.window()->rootObject());
    EXPECT_EQ(shared.window()->engine(), &engine);
    EXPECT_EQ(qmlEngine(shared.window()->rootObject()), &engine);
    Q_EMIT shared.panel()->accountMenuRequested(QRectF(300, 10, 24, 24));
    ASSERT_TRUE(shared.accountMenu());
    ASSERT_TRUE(shared.accountMenu()->rootObject());
    EXPECT_EQ(qmlEngine(shared.accountMenu()->rootObject()), &engine);
    shared.close();
}

TEST_F(TrayPanelView, ShowsTheSectionOfEachPhaseUnderOneHeader)
{
    ASSERT_EQ(QGuiApplication::platformName(), u"xcb"_s);
    ASSERT_EQ(window().flags() & TrayPanelWindow::windowFlags, TrayPanelWindow::windowFlags);
    panel->showNear(QRect());
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window()));
    EXPECT_EQ(window().width(), 348);

    struct Case {
        const char* name;
        SessionPhase phase;
        const char* section;
    };
    const std::array cases{
        Case{"signedOut", SessionPhase::signedOut(), "signInHost"},
        Case{"signingIn", SessionPhase::signingIn(), "signInHost"},
        Case{"ready", SessionPhase::ready(user, org), "idleSection"},
        Case{"startingRecording", SessionPhase::startingRecording(), "startingSection"},
        Case{"recording", SessionPhase::recording(u"s-1"_s, u"i-1"_s), "recordingSection"},
        Case{"finishing", SessionPhase::finishing(), "finishingSection"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        phase(c.phase);
        EXPECT_TRUE(shows(window(), c.section));
        EXPECT_EQ(textOf(window(), "productTitle"), u"Orvane"_s);
        EXPECT_TRUE(shows(window(), "openButton"));
        EXPECT_TRUE(shows(window(), "identityMenu"));
        // The account section is the ready phase's alone.
        EXPECT_EQ(panel->panel()->identityLines().isEmpty(), std::string_view(c.name) != "ready");
        EXPECT_EQ(panel->panel()->markTone(), std::string_view(c.name) == "recording" ? u"recording"_s : u"primary"_s);
        shoot(u"tray-panel-%1"_s.arg(QString::fromLatin1(c.name)));
    }
    EXPECT_EQ(textOf(window(), "finishingText"), u"Lagrer"_s);

    // Going offline adds the marker and nothing else.
    phase(SessionPhase::ready(user, org));
    EXPECT_FALSE(shows(window(), "offlineIndicator"));
    rig.offline.setOffline(true);
    EXPECT_TRUE(waitUntil([this] { return shows(window(), "offlineIndicator"); }, 2s));
    const std::function<bool(QQuickItem*)> says = [&](QQuickItem* item) {
        if (item->property("text").toString() == u"Frakoblet"_s)
            return true;
        const QList<QQuickItem*> children = item->childItems();
        return std::any_of(children.begin(), children.end(), says);
    };
    EXPECT_TRUE(says(itemNamed(window(), "offlineIndicator")));
    shoot(u"tray-panel-offline"_s);
    rig.offline.setOffline(false);
    EXPECT_TRUE(waitUntil([this] { return !shows(window(), "offlineIndicator"); }, 2s));
}

// While a recording starts the panel shows the spinner and "Starter
// opptak…" and nothing else.
TEST_F(TrayPanelView, AStartingRecordingShowsTheSpinnerAndItsWordOnly)
{
    phase(SessionPhase::ready(user, org));
    panel->showNear(QRect());
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window()));
    phase(SessionPhase::startingRecording());
    ASSERT_TRUE(shows(window(), "startingSection"));
    EXPECT_EQ(textOf(window(), "startingText"), u"Starter opptak…"_s);
    QQuickItem* section = itemNamed(window(), "startingSection");
    ASSERT_TRUE(section);
    QStringList texts;
    const std::function<void(QQuickItem*)> collect = [&](QQuickItem* item) {
        if (item->isVisible() && item->property("text").isValid() && !item->property("text").toString().isEmpty())
            texts << item->property("text").toString();
        for (QQuickItem* child : item->childItems())
            collect(child);
    };
    collect(section);
    EXPECT_EQ(texts, QStringList{u"Starter opptak…"_s});
    shoot(u"tray-panel-starting"_s);
}

TEST_F(TrayPanelView, ARefusedStartLeavesTheIdleSectionWithItsError)
{
    model->recording().setCaptureMode(CaptureSourceMode::both);
    phase(SessionPhase::ready(user, org));
    panel->showNear(QRect(600, 0, 24, 24));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window()));
    window().requestActivate();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window()));
    EXPECT_FALSE(shows(window(), "startError"));

    ASSERT_TRUE(clickItem(window(), "startButton"));
    EXPECT_TRUE(waitUntil([this] { return model->startError().has_value(); }, 5s));
    EXPECT_EQ(model->session().phase().kind(), SessionPhase::Kind::ready);
    EXPECT_TRUE(waitUntil([this] { return shows(window(), "startError"); }, 2s));
    EXPECT_EQ(textOf(window(), "startError"), model->startErrorText());
    shoot(u"tray-panel-start-error"_s);

    // Ctrl+R starts too; Ctrl+1 does nothing without pinned routines.
    model->setStartError(std::nullopt);
    EXPECT_TRUE(waitUntil([this] { return !shows(window(), "startError"); }, 2s));
    window().requestActivate();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window()));
    QTest::keyClick(&window(), Qt::Key_1, Qt::ControlModifier);
    QCoreApplication::processEvents();
    EXPECT_FALSE(model->startError().has_value());
    QTest::keyClick(&window(), Qt::Key_R, Qt::ControlModifier);
    EXPECT_TRUE(waitUntil([this] { return model->startError().has_value(); }, 5s));
}

TEST_F(TrayPanelView, SettingsFoundDamagedAtTheStartTakeNoPlaceOfTheLastRecordingNotice)
{
    // A model started over a settings file that no longer parses, with no
    // copy of an earlier start to fall back to.
    const QString file = rig.folder.filePath(u"damaged-defaults.json"_s);
    QFile damaged(file);
    ASSERT_TRUE(damaged.open(QIODevice::WriteOnly));
    damaged.write("{\"signedIn\": tr");
    damaged.close();
    UserDefaults defaults(file);
    panel.reset();
    rig.model.reset();
    AppViewModel::Platform platform = rig.platform();
    platform.screenCapture = &screenCapture;
    platform.defaults = &defaults;
    rig.model = std::make_unique<AppViewModel>(test::AppModelRig::environment, platform);
    model = rig.model.get();
    QSignalSpy phases(&model->session(), &SessionCoordinator::phaseChanged);
    ASSERT_TRUE(waitUntil([&] { return model->session().hasAttemptedRestore() && !phases.isEmpty(); }, 20s));
    panel = std::make_unique<TrayPanelWindow>(*model);

    phase(SessionPhase::ready(user, org));
    panel->showNear(QRect());
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window()));
    ASSERT_TRUE(model->damageNotice().has_value());
    EXPECT_EQ(panel->panel()->noticeKind(), u"none"_s);
    EXPECT_FALSE(shows(window(), "lastRecordingNotice"));

    model->setLastFinishedSessionID(u"s-9"_s);
    model->setLastRecordingBanner(PostRecordingBanner::notes());
    EXPECT_TRUE(waitUntil([this] { return textOf(window(), "noticeText") == u"Lagrer"_s; }, 2s));
    EXPECT_TRUE(shows(window(), "openNotesButton"));
    panel.reset();
    rig.model.reset();
}

TEST_F(TrayPanelView, TheNotesNoticeOpensTheNotesListAndTheHeaderTheMainWindow)
{
    phase(SessionPhase::ready(user, org));
    model->setLastFinishedSessionID(u"s-9"_s);
    model->setLastRecordingBanner(PostRecordingBanner::notes());
    panel->showNear(QRect());
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window()));
    EXPECT_EQ(textOf(window(), "noticeText"), u"Lagrer"_s);
    shoot(u"tray-panel-notice"_s);

    QSignalSpy windows(panel->panel(), &TrayPanelModel::windowRequested);
    const int revision = model->sessionsRevision();
    ASSERT_TRUE(clickItem(window(), "openNotesButton"));
    EXPECT_EQ(model->lastRecordingBanner().kind, PostRecordingBanner::Kind::none);
    EXPECT_EQ(model->mainWindowSection(), MainSidebarItem::notes);
    EXPECT_EQ(model->sessionsRevision(), revision + 1);
    ASSERT_EQ(windows.size(), 1);
    EXPECT_FALSE(shows(window(), "lastRecordingNotice"));
    EXPECT_TRUE(window().isVisible());

    // "Åpne" in the header goes to the new-note page and closes the panel.
    ASSERT_TRUE(clickItem(window(), "openButton"));
    EXPECT_EQ(model->mainWindowSection(), MainSidebarItem::newNote);
    ASSERT_EQ(windows.size(), 2);
    EXPECT_EQ(windows.at(1).at(0).toString(), u"main"_s);
    EXPECT_FALSE(window().isVisible());
}

TEST_F(TrayPanelView, TheLastRecordingsLostAudioIsToldInItsNotice)
{
    phase(SessionPhase::ready(user, org));
    model->setLastFinishedSessionID(u"s-9"_s);
    model->setLastRecordingBanner(PostRecordingBanner::notes());
    RecordingCoordinatorTestPeer::setLastLostAudioChunks(model->recording(), 3);
    panel->showNear(QRect());
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window()));
    EXPECT_EQ(textOf(window(), "noticeText"), u"Lagrer \u2014 3 sekunder lyd gikk tapt"_s);
    shoot(u"tray-panel-lost-audio-notice"_s);

    // The next recording starts without it.
    RecordingCoordinatorTestPeer::setLastLostAudioChunks(model->recording(), 0);
    EXPECT_TRUE(waitUntil([this] { return textOf(window(), "noticeText") == u"Lagrer"_s; }, 2s));
}

// Where an item of the account menu is on the screen.
QRect onScreen(QQuickWindow& window, const char* name)
{
    QQuickItem* item = itemNamed(window, name);
    if (!item)
        return {};
    const QRectF inWindow = item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
    return QRect(window.mapToGlobal(inWindow.topLeft().toPoint()), inWindow.size().toSize());
}

// Qt counts the menu, a transient of the panel, as active while the panel
// is, and the panel as active while its menu is; a window has the keys once
// it is the focus window. Until the panel has them back, the focus that
// leaves a closed menu can still close the next one as it opens.
bool takesTheKeyboard(QWindow& window)
{
    return waitUntil([&] { return QGuiApplication::focusWindow() == &window; }, 3s);
}

// The panel with its account menu as they stand on the screen, in both
// schemes: build/screens/<view>-<scheme>.png.
void shootPanelAndMenu(QQuickWindow& panel, QQuickWindow& menu, const QString& view)
{
    for (const auto& [scheme, name] : {std::pair{test::ViewScheme::light, u"light"_s}, std::pair{test::ViewScheme::dark, u"dark"_s}}) {
        test::applyViewScheme(scheme);
        const QImage panelFrame = test::settledFrame(panel);
        // The menu's content is still: one drawing of it is the picture.
        const QImage menuFrame = menu.grabWindow();
        ASSERT_FALSE(panelFrame.isNull());
        ASSERT_FALSE(menuFrame.isNull());
        for (QQuickWindow* shown : {&panel, &menu})
            for (const QString& fault : test::textLayoutFaults(*shown))
                ADD_FAILURE() << view.toStdString() << "-" << name.toStdString() << ": " << fault.toStdString();
        const QRect area = panel.geometry().united(menu.geometry()).adjusted(-8, -8, 8, 8);
        QImage shot(area.size(), QImage::Format_ARGB32);
        shot.fill(QColor(0x80, 0x80, 0x80));
        QPainter painter(&shot);
        painter.drawImage(panel.position() - area.topLeft(), panelFrame);
        painter.drawImage(menu.position() - area.topLeft(), menuFrame);
        painter.end();
        EXPECT_TRUE(shot.save(QDir(test::screensDirectory()).filePath(u"%1-%2.png"_s.arg(view, name))));
    }
    test::applyViewScheme(test::ViewScheme::light);
}

TEST_F(TrayPanelView, TheAccountMenuOpensWholeOnTheScreenWithTheAccountOnlyWhenReady)
{
    phase(SessionPhase::ready(user, org));
    panel->panel()->setCanCheckForUpdates(false);
    QScreen* screen = QGuiApplication::primaryScreen();
    const QRect available = screen->availableGeometry();
    // An icon in a bar along the top of the screen.
    panel->showNear(QRect(available.right() - 60, available.top(), 24, 24));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window()));
    window().requestActivate();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window()));
    ASSERT_TRUE(settled());

    const std::array items{"identityLine0", "identityLine1", "settingsItem", "checkForUpdates", "quitItem"};
    const auto openMenu = [&]() -> QQuickView* {
        if (!clickItem(window(), "identityMenu"))
            return nullptr;
        if (!waitUntil([&] { return panel->accountMenu() && panel->accountMenu()->isExposed(); }, 3s))
            return nullptr;
        return panel->accountMenu();
    };
    const auto placesOf = [&](QQuickView& menu, std::size_t from = 0) {
        std::vector<QRect> places;
        for (std::size_t i = from; i < items.size(); ++i) {
            const char* item = items[i];
            SCOPED_TRACE(item);
            EXPECT_TRUE(shows(menu, item));
            const QRect place = onScreen(menu, item);
            // Whole: inside the menu's window and on the screen.
            EXPECT_TRUE(menu.geometry().contains(place)) << "menu " << menu.geometry().y() << "+" << menu.height()
                                                         << ", item " << place.y() << "+" << place.height();
            EXPECT_TRUE(available.contains(place));
            places.push_back(place);
        }
        return places;
    };

    QQuickView* menu = openMenu();
    ASSERT_TRUE(menu);
    EXPECT_EQ(textOf(*menu, "identityLine0"), u"kari@example.no"_s);
    EXPECT_EQ(textOf(*menu, "identityLine1"), u"Fjordklinikken"_s);
    EXPECT_FALSE(itemNamed(*menu, "checkForUpdates")->isEnabled());
    EXPECT_TRUE(window().isVisible());
    const std::vector<QRect> idle = placesOf(*menu);
    // Below the account button.
    EXPECT_GE(menu->y(), onScreen(window(), "identityMenu").bottom());
    // It has the keyboard, and the panel stays active behind it.
    ASSERT_TRUE(takesTheKeyboard(*menu));
    EXPECT_TRUE(window().isActive());
    shootPanelAndMenu(window(), *menu, u"tray-panel-account-menu-idle"_s);

    // Escape closes the menu and leaves the panel.
    menu->requestActivate();
    ASSERT_TRUE(takesTheKeyboard(*menu));
    QTest::keyClick(menu, Qt::Key_Escape);
    EXPECT_TRUE(waitUntil([&] { return !menu->isVisible(); }, 2s));
    EXPECT_TRUE(window().isVisible());

    // While recording the menu has no account section: it starts with
    // "Innstillinger…", whole on the screen.
    phase(SessionPhase::startingRecording());
    phase(SessionPhase::recording(u"s-1"_s, u"i-1"_s));
    ASSERT_TRUE(settled());
    window().requestActivate();
    ASSERT_TRUE(takesTheKeyboard(window()));
    menu = openMenu();
    ASSERT_TRUE(menu);
    EXPECT_FALSE(shows(*menu, "identityLine0"));
    EXPECT_FALSE(shows(*menu, "identityLine1"));
    const std::vector<QRect> recording = placesOf(*menu, 2);
    EXPECT_LT(recording.front().top(), idle[2].top());
    shootPanelAndMenu(window(), *menu, u"tray-panel-account-menu-recording"_s);

    // "Avslutt" by the pointer.
    QSignalSpy quits(panel->panel(), &TrayPanelModel::quitRequested);
    ASSERT_TRUE(clickItem(*menu, "quitItem"));
    EXPECT_EQ(quits.size(), 1);
    EXPECT_TRUE(waitUntil([&] { return !menu->isVisible(); }, 2s));
}

TEST_F(TrayPanelView, TheAccountMenuTakesTheKeyboardAndOpensAboveAPanelAtTheBottom)
{
    phase(SessionPhase::ready(user, org));
    const QRect available = QGuiApplication::primaryScreen()->availableGeometry();
    // An icon in a bar along the bottom: the panel opens above it, and its
    // menu has no room below the account button.
    panel->showNear(QRect(available.center().x(), available.bottom() - 24, 24, 24));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window()));
    window().requestActivate();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window()));
    ASSERT_TRUE(settled());

    // The account button by the keyboard.
    QQuickItem* button = itemNamed(window(), "identityMenu");
    ASSERT_TRUE(button);
    button->forceActiveFocus(Qt::TabFocusReason);
    QTest::keyClick(&window(), Qt::Key_Space);
    ASSERT_TRUE(waitUntil([&] { return panel->accountMenu() && panel->accountMenu()->isExposed(); }, 3s));
    QQuickView& menu = *panel->accountMenu();
    EXPECT_TRUE(available.contains(menu.geometry()));
    ASSERT_TRUE(takesTheKeyboard(menu));

    // Down twice to "Avslutt", Up back to the update check, Return.
    QSignalSpy checks(panel->panel(), &TrayPanelModel::updateCheckRequested);
    EXPECT_TRUE(itemNamed(menu, "settingsItem")->hasActiveFocus());
    QTest::keyClick(&menu, Qt::Key_Down);
    QTest::keyClick(&menu, Qt::Key_Down);
    EXPECT_TRUE(itemNamed(menu, "quitItem")->hasActiveFocus());
    QTest::keyClick(&menu, Qt::Key_Up);
    EXPECT_TRUE(itemNamed(menu, "checkForUpdates")->hasActiveFocus());
    QTest::keyClick(&menu, Qt::Key_Return);
    EXPECT_EQ(checks.size(), 1);
    EXPECT_TRUE(waitUntil([&] { return !menu.isVisible(); }, 2s));
    // The keyboard goes back to the panel before the next click, as a
    // person sees the panel active again.
    ASSERT_TRUE(takesTheKeyboard(window()));

    // The panel taking the focus back, as a click on it does, closes an
    // open menu.
    ASSERT_TRUE(clickItem(window(), "identityMenu"));
    ASSERT_TRUE(waitUntil([&] { return menu.isVisible(); }, 3s));
    ASSERT_TRUE(takesTheKeyboard(menu));
    window().requestActivate();
    EXPECT_TRUE(waitUntil([&] { return !menu.isVisible(); }, 2s));
    EXPECT_TRUE(window().isVisible());
}

// A screen reader tells the panel by its name, finds the account menu's
// entries in the program's tree while the menu is open and chooses one as
// a click does; a closed menu is gone from what it reads.
TEST_F(TrayPanelView, AScreenReaderReadsThePanelAndChoosesFromItsAccountMenu)
{
    const std::unique_ptr<test::AccessibilityBus> screenReader = test::AccessibilityBus::ofThisProcess();
    using Bus = test::AccessibilityBus;
    phase(SessionPhase::ready(user, org));
    panel->showNear(QRect());
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window()));
    window().requestActivate();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window()));
    EXPECT_TRUE(screenReader->named(u"Orvane-panel"_s, Bus::frame));

    ASSERT_TRUE(clickItem(window(), "identityMenu"));
    ASSERT_TRUE(waitUntil([&] { return panel->accountMenu() && panel->accountMenu()->isExposed(); }, 3s));
    std::optional<Bus::Node> quit;
    for (const QString& entry : {u"Innstillinger…"_s, u"Se etter oppdateringer…"_s, u"Avslutt"_s}) {
        SCOPED_TRACE(entry.toStdString());
        const std::optional<Bus::Node> node = screenReader->named(entry);
        ASSERT_TRUE(node);
        const std::optional<Bus::Node> frame = screenReader->frameOf(*node);
        ASSERT_TRUE(frame);
        EXPECT_EQ(screenReader->name(*frame), u"Kontomeny"_s);
        quit = node;
    }
    QSignalSpy quits(panel->panel(), &TrayPanelModel::quitRequested);
    EXPECT_TRUE(screenReader->doAction(*quit));
    EXPECT_TRUE(waitUntil([&] { return quits.size() == 1; }, 2s));
    EXPECT_TRUE(waitUntil([&] { return !panel->accountMenu()->isVisible(); }, 2s));
    EXPECT_FALSE(screenReader->named(u"Avslutt"_s));
}

// Also after Escape in its account menu, which gives the keyboard back to
// the panel: Qt counts the panel active while its menu is, so it hears of
// no loss of its own when the focus leaves the menu.
TEST_F(TrayPanelView, ClosesWhenItLosesTheFocus)
{
    phase(SessionPhase::ready(user, org));
    for (const bool fromTheMenu : {false, true}) {
        SCOPED_TRACE(fromTheMenu ? "after Escape in the account menu" : "from the panel");
        panel->showNear(QRect());
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window()));
        window().requestActivate();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window()));
        if (fromTheMenu) {
            ASSERT_TRUE(settled());
            ASSERT_TRUE(clickItem(window(), "identityMenu"));
            ASSERT_TRUE(waitUntil([&] { return panel->accountMenu() && panel->accountMenu()->isExposed(); }, 3s));
            QQuickView& menu = *panel->accountMenu();
            ASSERT_TRUE(takesTheKeyboard(menu));
            QTest::keyClick(&menu, Qt::Key_Escape);
            EXPECT_TRUE(waitUntil([&] { return !menu.isVisible(); }, 2s));
            EXPECT_TRUE(takesTheKeyboard(window()));
            EXPECT_TRUE(window().isVisible());
        }

        QQuickView other;
        ASSERT_NO_FATAL_FAILURE(showWithTheKeyboard(other));
        EXPECT_TRUE(waitUntil([this] { return !window().isVisible(); }, 2s));
    }
}

// A window of ours that loses the keyboard (minimised just before the tray
// icon was clicked) is told so by the window system only after the panel
// shows: the keyboard then is in no window of ours, which is not the panel
// losing it. Once it had the keyboard, the panel goes as ever.
TEST_F(TrayPanelView, StaysOpenWhenAnotherWindowLosesTheKeyboardBeforeThePanelGetsIt)
{
    phase(SessionPhase::ready(user, org));
    QQuickView other;
    ASSERT_NO_FATAL_FAILURE(showWithTheKeyboard(other));

    panel->showNear(QRect());
    QWindowSystemInterface::handleWindowActivated<QWindowSystemInterface::SynchronousDelivery>(nullptr);
    ASSERT_EQ(QGuiApplication::focusWindow(), nullptr);
    EXPECT_TRUE(window().isVisible());

    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window()));
    window().requestActivate();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window()));
    EXPECT_TRUE(window().isVisible());
    other.requestActivate();
    EXPECT_TRUE(waitUntil([this] { return !window().isVisible(); }, 2s));
}

} // namespace
} // namespace orvane
