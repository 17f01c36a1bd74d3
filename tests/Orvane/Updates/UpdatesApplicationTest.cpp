// The application's one updater as the windows reach it: the tray's "Se
// etter oppdateringer…" follows whether a check may start and starts one,
// the check opens the update dialog, and the blocking screen of the main
// window and of the tray panel starts a check too; against the back-end
// peer's version policy and update feed.
#include "OrvaneApplication.h"
#include "Tray/TrayPanelModel.h"
#include "Tray/TrayPanelWindow.h"
#include "Updates/UpdateController.h"

#include "OrvaneClient/Config/VersionGate.h"

#include "../SignIn/SignInViewRig.h"
#include "support/ViewShots.h"

#include <QQuickView>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <memory>

using namespace orvane;
using namespace orvane::test;

namespace {

struct UpdatesApplicationTest : SignInViewRig {
    // The version policy is fetched again only an hour after the last
    // fetch: the wall clock moves when the test says.
    UpdatesApplicationTest() : SignInViewRig(AppModelRig::Clocks::manual)
    {
        setPolicy(u"0.0.0"_s);
        const QString feed = u"<?xml version=\"1.0\"?>\n<rss version=\"2.0\" xmlns:orvane=\"urn:orvane:update-feed:1\"><channel>"
                             "<item><title>Orvane 1.2.0</title><link>https://download.orvane.example/linux/1.2.0/</link>"
                             "<orvane:version>1.2.0</orvane:version></item></channel></rss>\n"_s;
        peers().server->controlPost(u"/__update-feed"_s, QJsonDocument(QJsonObject{{u"body"_s, feed}}));
    }

    ~UpdatesApplicationTest() override { application.reset(); }

    static void setPolicy(const QString& minimum)
    {
        const QJsonObject policy{{u"minimum"_s, minimum}, {u"latest"_s, minimum}};
        peers().server->controlPost(u"/__version-policy"_s, QJsonDocument(QJsonObject{{u"macos"_s, policy}, {u"ios"_s, policy}}));
    }

    OrvaneApplication& made(AppViewModel& model)
    {
        OrvaneApplication::Options options;
        options.onboardingCompleted = [] { return true; };
        options.showTray = false;
        options.updateFeed = peers().api.resolved(QUrl(u"updates/feed.xml"_s));
        application = std::make_unique<OrvaneApplication>(model, rig.defaults, std::move(options));
        EXPECT_TRUE(application->isValid());
        return *application;
    }

    static QQuickItem* named(QQuickWindow& in, const QString& name)
    {
        return findItem(in.contentItem(), [&](QQuickItem* item) { return item->objectName() == name; });
    }

    static void click(QQuickWindow& in, QQuickItem* item)
    {
        ASSERT_TRUE(item);
        const QPointF centre = item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
        QTest::mouseClick(&in, Qt::LeftButton, Qt::NoModifier, centre.toPoint());
    }

    std::unique_ptr<OrvaneApplication> application;
};

} // namespace

TEST_F(UpdatesApplicationTest, TheTraysCheckFollowsTheUpdaterAndOpensItsDialog)
{
    OrvaneApplication& app = made(launched());
    UpdateController& updater = app.updateController();
    app.showTrayPanel(QRect());
    TrayPanelModel* panel = app.trayPanel()->panel();
    ASSERT_TRUE(panel);
    EXPECT_TRUE(panel->canCheckForUpdates());
    EXPECT_FALSE(app.updateDialog());

    QSignalSpy finished(&updater, &UpdateController::checkFinished);
    panel->checkForUpdates();
    EXPECT_FALSE(panel->canCheckForUpdates());
    ASSERT_TRUE(app.updateDialog());
    EXPECT_TRUE(QTest::qWaitForWindowExposed(app.updateDialog()));
    ASSERT_TRUE(waitUntil([&] { return finished.count() == 1; }, 30s));
    EXPECT_TRUE(panel->canCheckForUpdates());
    EXPECT_EQ(updater.status(), UpdateController::Status::UpdateAvailable);
    EXPECT_EQ(updater.offeredVersion(), u"1.2.0"_s);

    // "Senere" closes it; the next check opens the same window again.
    QQuickWindow* dialog = app.updateDialog();
    click(*dialog, named(*dialog, u"updateDialogLater"_s));
    EXPECT_TRUE(waitUntil([&] { return !dialog->isVisible(); }));
    panel->checkForUpdates();
    EXPECT_EQ(app.updateDialog(), dialog);
    EXPECT_TRUE(dialog->isVisible());
    ASSERT_TRUE(waitUntil([&] { return finished.count() == 2; }, 30s));
}

TEST_F(UpdatesApplicationTest, ABlockedVersionSeesOnlyTheUpdateScreenInTheMainWindowAndTheTray)
{
    setPolicy(u"99.0.0"_s);
    AppViewModel& model = launched();
    ASSERT_TRUE(waitUntil([&] { return model.versionGate().presentedState().kind == VersionGate::State::Kind::blocked; }, 30s));
    OrvaneApplication& app = made(model);
    QSignalSpy finished(&app.updateController(), &UpdateController::checkFinished);

    app.opener().openMain(OrvaneApplication::mainWindowID);
    QQuickWindow* main = app.window(OrvaneApplication::mainWindowID);
    ASSERT_TRUE(main);
    ASSERT_TRUE(activated(*main));
    ASSERT_TRUE(named(*main, u"force-update-blocking-view"_s));
    EXPECT_FALSE(named(*main, u"welcome"_s));
    click(*main, named(*main, u"forceUpdateButton"_s));
    ASSERT_TRUE(waitUntil([&] { return finished.count() == 1; }, 30s));
    EXPECT_EQ(app.updateController().status(), UpdateController::Status::UpdateAvailable);
    app.updateController().dismiss();
    // The dialog goes before the panel opens: a dialog still closing would
    // take the focus the panel needs to stay open.
    ASSERT_TRUE(waitUntil([&] { return !app.updateDialog() || !app.updateDialog()->isVisible(); }));
    QCoreApplication::processEvents();

    app.showTrayPanel(QRect());
    QQuickView& tray = *app.trayPanel()->window();
    ASSERT_TRUE(activated(tray));
    QQuickItem* blocking = named(tray, u"force-update-blocking-view"_s);
    ASSERT_TRUE(blocking && blocking->isVisible());
    EXPECT_FALSE(named(tray, u"header"_s)->isVisible());
    click(tray, named(tray, u"forceUpdateButton"_s));
    ASSERT_TRUE(waitUntil([&] { return finished.count() == 2; }, 30s));

    // A policy that lets this version through gives the main window its welcome back.
    setPolicy(u"0.9.0"_s);
    rig.wall.advance(2h);
    runTask(model.versionGate().refreshPolicyIfStale());
    ASSERT_TRUE(waitUntil([&] { return named(*main, u"welcome"_s) != nullptr; }));
    EXPECT_FALSE(named(*main, u"force-update-blocking-view"_s));
}
