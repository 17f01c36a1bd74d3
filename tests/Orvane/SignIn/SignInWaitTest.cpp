// The wait for the browser's return, on every surface that shows it (the
// gate of the main window, the tray panel's section, the setup window's
// sign-in page), in real windows on the test session's X server with a
// browser that opens the provider's page and never comes back: "Avbryt"
// ends the wait signed out without an error, "Prøv igjen" opens the browser
// anew, and the return of the page opened last still signs in.
#include "SignInViewRig.h"

#include "Onboarding/SignInStepModel.h"
#include "OrvaneClient/Api/DravikClient.h"
#include "OrvaneClient/Auth/DefaultAuthWebSession.h"

#include "support/ProviderBrowser.h"
#include "support/ViewShots.h"

#include <QtQml/QQmlExtensionPlugin>

Q_IMPORT_QML_PLUGIN(OrvaneDesignPlugin)
Q_IMPORT_QML_PLUGIN(Orvane_SignInPlugin)
Q_IMPORT_QML_PLUGIN(Orvane_MarkdownPlugin)
Q_IMPORT_QML_PLUGIN(Orvane_OnboardingPlugin)

using namespace orvane;
using namespace orvane::test;

namespace {

// The three waiting surfaces side by side, as the windows show them.
const QByteArray surfacesWindow = R"(
import QtQuick
import OrvaneDesign
import Orvane.SignIn
import Orvane.Onboarding

Window {
    id: window
    property QtObject app
    property SignInStepModel step
    width: 960
    height: 480
    visible: true
    color: OrvaneColor.background

    Row {
        anchors.fill: parent

        SignInGate {
            objectName: "gate"
            width: parent.width / 3
            height: parent.height
            app: window.app
            Item { }
        }
        Item {
            width: parent.width / 3
            height: parent.height
            SignInModel { id: tray; objectName: "trayModel"; app: window.app }
            SigningInSection {
                objectName: "traySection"
                x: OrvaneSpacing.medium
                y: OrvaneSpacing.medium
                visible: tray.surface === SignInModel.SigningIn
                model: tray
            }
        }
        SignInStep {
            width: parent.width / 3
            height: parent.height
            step: window.step
        }
    }
}
)";

struct SignInWaitTest : SignInViewRig {
    // A model whose browser opens the page and stays there. Neither is ever
    // deleted, like the rig's own model (see SignInViewRig).
    AppViewModel& launchedWithStuckBrowser()
    {
        browser = new DefaultAuthWebSession(rig.handOff, [this](const QUrl& url) {
            opened << url;
            return true;
        });
        AppViewModel::Platform platform = rig.platform();
        platform.webSession = browser;
        model = new AppViewModel(AppModelRig::environment, std::move(platform));
        EXPECT_TRUE(waitUntil([&] { return model->liveUpdates() != nullptr; }, 30s));
        return *model;
    }

    std::string log() const { return model->logger().lines().join(u"\n"_s).toStdString(); }
    bool logged(const QString& message) const
    {
        const QStringList lines = model->logger().lines();
        return std::any_of(lines.cbegin(), lines.cend(), [&](const QString& line) { return line.endsWith(u"] "_s + message); });
    }

    // The visible buttons with this label.
    int buttonCount(const QString& label) const
    {
        int count = 0;
        std::function<void(QQuickItem*)> visit = [&](QQuickItem* item) {
            if (item->inherits("QQuickAbstractButton") && item->isVisible() && item->property("text").toString() == label)
                ++count;
            for (QQuickItem* child : item->childItems())
                visit(child);
        };
        visit(window->contentItem());
        return count;
    }

    AppViewModel* model = nullptr;
    DefaultAuthWebSession* browser = nullptr;
    QList<QUrl> opened;
};

} // namespace

TEST_F(SignInWaitTest, TheWaitForTheBrowserCanBeCancelledAndStartedOverOnEverySurface)
{
    AppViewModel& app = launchedWithStuckBrowser();
    auto* step = new SignInStepModel(app);
    ASSERT_TRUE(show(surfacesWindow, app, {{u"step"_s, QVariant::fromValue(step)}}));
    SignInModel* gate = modelOf(u"gate"_s);
    ASSERT_TRUE(gate);
    EXPECT_FALSE(gate->canCancel());
    EXPECT_EQ(buttonCount(u"Avbryt"_s), 0);

    gate->signIn();
    ASSERT_TRUE(waitUntil([&] { return gate->canCancel(); }, 30s)) << log();
    ASSERT_EQ(opened.size(), 1);
    EXPECT_TRUE(step->canCancel());
    EXPECT_EQ(step->layout(), SignInStepModel::Layout::SigningIn);
    // Each surface offers both while the browser has not come back.
    EXPECT_EQ(buttonCount(u"Avbryt"_s), 3);
    EXPECT_EQ(buttonCount(u"Prøv igjen"_s), 3);
    writeViewShots(*window, u"signin-waiting-for-browser"_s, {smallWindow, largeWindow}, TextLayoutCheck::on);

    // "Avbryt" on the main window's gate: signed out, no error, nothing waits.
    click(button(u"Avbryt"_s));
    ASSERT_TRUE(waitForSurface(*gate, SignInModel::Surface::SignIn)) << log();
    EXPECT_EQ(gate->signInError(), QString());
    EXPECT_FALSE(browser->isWaiting());
    EXPECT_EQ(step->layout(), SignInStepModel::Layout::SignedOut);
    EXPECT_EQ(step->errorText(), QString());
    EXPECT_EQ(buttonCount(u"Avbryt"_s), 0);
    EXPECT_TRUE(logged(u"auth error: Pålogging ble avbrutt"_s)) << log();

    // Signing in again, then "Prøv igjen" from the setup window's page: the
    // first wait ends and the browser opens a second page.
    step->signIn();
    ASSERT_TRUE(waitUntil([&] { return step->canCancel(); }, 30s));
    ASSERT_EQ(opened.size(), 2);
    QQuickItem* retry = named(u"retrySignInButton"_s);
    ASSERT_TRUE(retry);
    click(retry);
    ASSERT_TRUE(waitUntil([&] { return opened.size() == 3 && step->canCancel(); }, 30s))
        << log();
    EXPECT_EQ(gate->surface(), SignInModel::Surface::SigningIn);

    // The page opened last returns: the sign-in completes.
    const std::optional<QUrl> callback = providerCallback(opened.last());
    ASSERT_TRUE(callback);
    EXPECT_TRUE(browser->deliver(*callback));
    ASSERT_TRUE(waitForSurface(*gate, SignInModel::Surface::OrgPicking)) << log();
    EXPECT_FALSE(gate->canCancel());
    EXPECT_EQ(buttonCount(u"Avbryt"_s), 0);
}

TEST_F(SignInWaitTest, TheSetupPageHeadsTheOrganisationChoiceItselfAndOffersACardForEach)
{
    AppViewModel& app = launchedWithStuckBrowser();
    auto* step = new SignInStepModel(app);
    ASSERT_TRUE(show(surfacesWindow, app, {{u"step"_s, QVariant::fromValue(step)}}));
    step->signIn();
    ASSERT_TRUE(waitUntil([&] { return step->canCancel(); }, 30s)) << log();
    const std::optional<QUrl> callback = providerCallback(opened.last());
    ASSERT_TRUE(callback);
    EXPECT_TRUE(browser->deliver(*callback));
    ASSERT_TRUE(waitUntil([&] { return step->layout() == SignInStepModel::Layout::OrgPicking; }, 60s)) << log();

    QQuickItem* heading = named(u"orgPickingHeading"_s);
    ASSERT_TRUE(heading);
    EXPECT_TRUE(heading->isVisible());
    EXPECT_EQ(heading->property("text").toString(), u"Velg organisasjon"_s);
    // One card per organisation in the order given; the role, as the
    // service names it, only where there is one.
    QQuickItem* fjord = named(u"organisationRow0"_s);
    QQuickItem* bergenCard = named(u"organisationRow1"_s);
    ASSERT_TRUE(fjord && bergenCard);
    EXPECT_TRUE(fjord->property("clickable").toBool());
    EXPECT_EQ(fjord->property("accessibleName").toString(), u"Fjordkontoret, member"_s);
    EXPECT_TRUE(findItem(fjord, [](QQuickItem* item) { return item->isVisible() && item->property("text").toString() == u"member"_s; }));
    EXPECT_EQ(bergenCard->property("accessibleName").toString(), u"Bergen"_s);
    writeViewShots(*window, u"signin-setup-org-picking"_s, {smallWindow, largeWindow}, TextLayoutCheck::on);

    bool ready = false;
    QObject context;
    QObject::connect(&app, &AppViewModel::organisationReady, &context, [&ready] { ready = true; });
    click(bergenCard);
    ASSERT_TRUE(waitUntil([&] { return ready && step->layout() == SignInStepModel::Layout::Ready; }, 30s)) << log();
    EXPECT_EQ(app.client().activeOrganisationID(), u"o-b"_s);
    EXPECT_EQ(step->organisationLine(), u"Bergen"_s);
    ASSERT_TRUE(waitUntil([&] { return app.liveUpdates() && !app.liveUpdates()->isConnecting(); }, 30s)) << log();
}
