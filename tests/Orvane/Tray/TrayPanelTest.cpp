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
#include "support/SignalCount.h"
#include "support/ViewShots.h"

#include <QFile>
#include <QGuiApplication>
#include <QQuickView>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <cmath>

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
        EXPECT_TRUE(settled());
        const QSize own = contentSize();
        test::writeViewShots(window(), name, {{u"own"_s, own}});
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
    shoot(u"tray-panel-offline"_s);
    rig.offline.setOffline(false);
    EXPECT_TRUE(waitUntil([this] { return !shows(window(), "offlineIndicator"); }, 2s));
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

TEST_F(TrayPanelView, SettingsFoundDamagedAtTheStartAreToldInTheNoticeUntilARecordingHasItsOwn)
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
    EXPECT_EQ(panel->panel()->noticeKind(), u"damage"_s);
    EXPECT_EQ(textOf(window(), "noticeText"),
              u"Innstillingsfilen var skadet og er satt til side: innstillingene ble tilbakestilt."_s);
    EXPECT_FALSE(shows(window(), "openNotesButton"));
    shoot(u"tray-panel-damage-notice"_s);

    model->setLastFinishedSessionID(u"s-9"_s);
    model->setLastRecordingBanner(PostRecordingBanner::notes());
    EXPECT_TRUE(waitUntil([this] { return textOf(window(), "noticeText") == u"Lagrer"_s; }, 2s));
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

TEST_F(TrayPanelView, TheAccountMenuNamesTheUserAndQuits)
{
    phase(SessionPhase::ready(user, org));
    panel->panel()->setCanCheckForUpdates(false);
    panel->showNear(QRect());
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window()));
    window().requestActivate();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window()));
    ASSERT_TRUE(settled());
    // Room for the open menu below the header.
    window().resize(window().width(), 320);

    ASSERT_TRUE(clickItem(window(), "identityMenu"));
    QObject* items = window().rootObject()->findChild<QObject*>(u"identityItems"_s);
    ASSERT_TRUE(items);
    ASSERT_TRUE(waitUntil([&] { return items->property("opened").toBool(); }, 2s));
    EXPECT_EQ(textOf(window(), "identityLine0"), u"kari@example.no"_s);
    EXPECT_EQ(textOf(window(), "identityLine1"), u"Fjordklinikken"_s);
    EXPECT_FALSE(itemNamed(window(), "checkForUpdates")->isEnabled());
    test::writeViewShots(window(), u"tray-panel-account-menu"_s, {{u"own"_s, QSize(window().width(), 320)}});

    QSignalSpy quits(panel->panel(), &TrayPanelModel::quitRequested);
    ASSERT_TRUE(waitUntil([&] { return items->property("opened").toBool(); }, 2s));
    ASSERT_TRUE(clickItem(window(), "quitItem"));
    EXPECT_EQ(quits.size(), 1);
}

TEST_F(TrayPanelView, ClosesWhenItLosesTheFocus)
{
    phase(SessionPhase::ready(user, org));
    panel->showNear(QRect());
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window()));
    window().requestActivate();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window()));

    QQuickView other;
    other.resize(200, 100);
    other.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&other));
    other.requestActivate();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&other));
    EXPECT_TRUE(waitUntil([this] { return !window().isVisible(); }, 2s));
}

} // namespace
} // namespace orvane
