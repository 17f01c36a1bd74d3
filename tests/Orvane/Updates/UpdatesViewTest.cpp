// The welcome in the main window's place, the blocking update screen and
// the updater's dialog in real windows on the test session's X server, over
// the application model against the identity provider and the stateful
// back-end (its version policy and update feed), driven with the mouse;
// each state is photographed in both schemes.
#include "Updates/UpdateController.h"

#include "OrvaneAppCore/Stores/RoutinesStore.h"
#include "OrvaneClient/Config/OrvaneBrand.h"
#include "OrvaneClient/Config/VersionGate.h"
#include "OrvanePlatform/SystemClock.h"

#include "../SignIn/SignInViewRig.h"
#include "support/ViewShots.h"

#include <QSignalSpy>
#include <QtQml/QQmlExtensionPlugin>

#include <array>

// Each test builds a real window around one piece of QML, moves the model or the updater into a
// state, waits for the view to follow, then checks texts, buttons and geometry. The fixture's
// constructor sets what the back-end serves before a test launches the application, and its
// updater notes the pages it would open instead of handing them to a browser. Most steps are
// asynchronous, so a test waits for a phase, a text or a finished check before it reads the
// result. Steps within a test build on the state the step before left behind.
Q_IMPORT_QML_PLUGIN(OrvaneDesignPlugin)
Q_IMPORT_QML_PLUGIN(Orvane_SignInPlugin)
Q_IMPORT_QML_PLUGIN(Orvane_UpdatesPlugin)

using namespace orvane;
using namespace orvane::test;

namespace {

// The main window's welcome, as the main window shows it.
const QByteArray welcomeWindow = R"(
import QtQuick
import Orvane.Updates

Window {
    id: window
    property QtObject app
    width: 960
    height: 640
    visible: true

    WelcomeWindow {
        objectName: "welcome"
        anchors.fill: parent
        app: window.app
    }
}
)";

// A window's content behind the version gate, its "Oppdater" wired to the
// updater as the application wires it.
const QByteArray gatedWindow = R"(
import QtQuick
import OrvaneDesign
import Orvane.Updates

Window {
    id: window
    property QtObject app
    property UpdateController updater
    width: 960
    height: 640
    visible: true
    color: OrvaneColor.background

    VersionGatedContent {
        objectName: "gate"
        anchors.fill: parent
        app: window.app
        onUpdateRequested: window.updater.checkForUpdates()

        Text {
            objectName: "content"
            text: "Notatene dine"
            font: OrvaneFont.body
            color: OrvaneColor.textPrimary
        }
    }
}
)";

// The dialog is photographed at sizes of its own, well below the 960 by 640 of the windows above.
const QList<ViewShotSize> dialogSizes{{u"small"_s, QSize(380, 200)}, {u"large"_s, QSize(600, 260)}};

// One release entry. QString::arg replaces every %1, so itemOf("1.2.0") puts 1.2.0 into the title,
// the link's last path part and the version element, and the three cannot disagree.
QString itemOf(const QString& version)
{
    return u"<item><title>Orvane %1</title><link>https://download.orvane.example/linux/%1/</link>"
           "<orvane:version>%1</orvane:version></item>"_s.arg(version);
}

// The items go in by concatenation, so several can follow one another in a single channel, and an
// empty string gives a well-formed feed without releases.
QString feedOf(const QString& items)
{
    return u"<?xml version=\"1.0\"?>\n<rss version=\"2.0\" xmlns:orvane=\"urn:orvane:update-feed:1\"><channel>"_s + items +
           u"</channel></rss>\n"_s;
}

// Shared state for the tests in this document's UpdatesViewTest and VersionGateViewTest groups.
// The base's rig exists before the members here, which take its defaults while they are being
// built.
struct UpdatesViewTest : SignInViewRig {
    // Runs on the system clock unless a derived fixture asks for the manual one.
    explicit UpdatesViewTest(AppModelRig::Clocks clocks = AppModelRig::Clocks::system) : SignInViewRig(clocks)
    {
        // A minimum of 0.0.0 lets every version through, so a test that wants a block has to set
        // its own policy before it calls launched().
        setPolicy(u"0.0.0"_s);
        // Empties the request record, so that listRequestOrganisations() tells only of requests
        // made during this test.
        peers().server->controlPost(u"/__lists/reset"_s, QJsonDocument(QJsonObject{}));
        // Keeps the download page from starting a browser; the dialog test compares the noted
        // addresses.
        updater.setUrlOpener([this](const QUrl& url) { opened << url; });
    }

    // Gives both platform entries the same policy, with the latest version equal to the minimum.
    // Changing it at the back-end does not reach a running application until that fetches the
    // policy again.
    static void setPolicy(const QString& minimum)
    {
        const QJsonObject policy{{u"minimum"_s, minimum}, {u"latest"_s, minimum}};
        peers().server->controlPost(u"/__version-policy"_s, QJsonDocument(QJsonObject{{u"macos"_s, policy}, {u"ios"_s, policy}}));
    }

    // The body is sent as given, so a test can also serve broken XML, or another status than 200.
    static void serveFeed(const QString& body, int status = 200)
    {
        peers().server->controlPost(u"/__update-feed"_s, QJsonDocument(QJsonObject{{u"body"_s, body}, {u"status"_s, status}}));
    }

    // A relative path, so it is resolved against the API address of this run's back-end.
    static QUrl feedURL() { return peers().api.resolved(QUrl(u"updates/feed.xml"_s)); }

    // How often a visible text item under `root` shows exactly this text.
    static int shownCount(QQuickItem* root, const QString& text)
    {
        // A hidden item ends the search of its branch, as its children are not visible either. A
        // null root counts as nothing.
        if (!root || !root->isVisible())
            return 0;
        // The class is compared by name, which spares a private Qt Quick header and also takes
        // types derived from Text. Only the whole text counts: "Velg organisasjon" as title and as
        // caption gives 2, which a search for one item could not tell from 1.
        int count = root->inherits("QQuickText") && root->property("text").toString() == text ? 1 : 0;
        for (QQuickItem* child : root->childItems())
            count += shownCount(child, text);
        return count;
    }

    // The organisation each request to the organisation's lists carried,
    // in the order the back-end received them.
    static QStringList listRequestOrganisations()
    {
        // A request without an organisation adds an empty string, so the list has exactly one
        // entry per request and its size can mark a point in time.
        QStringList orgs;
        for (const QJsonValue& request : peers().server->controlGet(u"/__lists"_s).object().value(u"requests"_s).toArray())
            orgs << request.toObject().value(u"org"_s).toString();
        return orgs;
    }

    // Must stay above the updater, which is built from it.
    UpdateChannelStore channels{rig.defaults};
    // The application counts as version 1.0.0 here: a feed with 1.0.0 offers nothing, one with
    // 1.2.0 offers an update.
    UpdateController updater{channels, rig.defaults, feedURL(), u"1.0.0"_s, SystemClock::continuous()};
    QList<QUrl> opened;
};

// The version policy is fetched again only an hour after the last fetch:
// the wall clock moves when the test says.
struct VersionGateViewTest : UpdatesViewTest {
    VersionGateViewTest() : UpdatesViewTest(AppModelRig::Clocks::manual) {}
};

} // namespace

TEST_F(UpdatesViewTest, TheWelcomeLeadsFromSignInThroughThePickerToThePickedOrganisation)
{
    // The first states are set straight on the session, without a sign-in; from the click on "Logg
    // inn" on, the phases come from the real flow.
    AppViewModel& model = launched();
    ASSERT_TRUE(show(welcomeWindow, model));
    SignInModel* welcome = modelOf(u"welcome"_s);
    ASSERT_TRUE(welcome);

    // Signed out: the greeting, the environment, no error line, one button.
    EXPECT_TRUE(shownText(u"Velkommen til "_s + OrvaneBrand::displayName()));
    EXPECT_TRUE(shownText(u"Logg inn på "_s + displayName(AppModelRig::environment) + u" for å komme i gang."_s));
    EXPECT_FALSE(named(u"welcomeError"_s)->isVisible());
    writeViewShots(*window, u"welcome-signed-out"_s, {smallWindow, largeWindow}, TextLayoutCheck::on);

    // A failure is the red third line.
    model.session().setPhase(SessionPhase::signedOut(u"Nettverksfeil. Sjekk tilkoblingen og prøv igjen."_s));
    // The model changes at once, the shown text only when the view has followed, hence the wait.
    ASSERT_TRUE(waitUntil([&] { return shownText(u"Nettverksfeil. Sjekk tilkoblingen og prøv igjen."_s) != nullptr; }));
    writeViewShots(*window, u"welcome-signed-out-error"_s, {smallWindow, largeWindow}, TextLayoutCheck::on);

    // Picking from no organisation: the title and the picker's own caption,
    // no rows.
    model.session().setPhase(SessionPhase::orgPicking(UserProfile{u"u-1"_s, std::nullopt, std::nullopt}, {}));
    ASSERT_TRUE(waitUntil([&] { return shownCount(window->contentItem(), u"Velg organisasjon"_s) == 2; }));
    // Rows are named after the organisation's id, such as organisationRow-o-b, so the prefix finds
    // a row of any organisation.
    EXPECT_FALSE(findItem(window->contentItem(), [](QQuickItem* item) {
        return item->objectName().startsWith(u"organisationRow-"_s) && item->isVisible();
    }));
    // Back to the plain signed-out state without an error, so that the "Logg inn" button is there
    // for the real sign-in.
    model.session().setPhase(SessionPhase::signedOut());

    // While the browser sign-in runs, no button is offered.
    holdUserFetch();
    click(button(u"Logg inn"_s));
    ASSERT_TRUE(waitForSurface(*welcome, SignInModel::Surface::SigningIn));
    // Once the back-end holds a request, the sign-in cannot move on until release() below, so the
    // waiting state lasts through the checks and the screenshots.
    ASSERT_TRUE(waitUntil([] { return peers().held() >= 1; }, 60s)) << rig.logLines().join(u"\n"_s).toStdString();
    EXPECT_TRUE(waitUntil([&] { return shownText(u"Åpner pålogging i nettleseren…"_s) != nullptr; }));
    // Looks for the base class of Qt Quick's buttons rather than for a label, so a button with any
    // text would fail this.
    EXPECT_FALSE(findItem(window->contentItem(),
                          [](QQuickItem* item) { return item->inherits("QQuickAbstractButton") && item->isVisible(); }));
    writeViewShots(*window, u"welcome-waiting"_s, {smallWindow, largeWindow}, TextLayoutCheck::on);

    // Two organisations: the title, and the picker's caption over the rows.
    peers().release();
    ASSERT_TRUE(waitForSurface(*welcome, SignInModel::Surface::OrgPicking)) << rig.logLines().join(u"\n"_s).toStdString();
    ASSERT_TRUE(waitUntil([&] { return shownText(u"Bergen"_s) != nullptr; }));
    EXPECT_EQ(shownCount(window->contentItem(), u"Velg organisasjon"_s), 2);
    EXPECT_TRUE(shownText(u"Fjordkontoret"_s));
    // The picker keeps to a narrow column although the window is 960 wide.
    EXPECT_LE(named(u"welcomeOrgPicker"_s)->width(), 360);
    writeViewShots(*window, u"welcome-org-picker"_s, {smallWindow, largeWindow}, TextLayoutCheck::on);

    bool ready = false;
    // Limits the connection to this test. Declared after the flag, it is destroyed first, so the
    // lambda cannot write to a flag that is gone.
    QObject context;
    // Connected before the click on the row, so the signal cannot be missed.
    QObject::connect(&model, &AppViewModel::organisationReady, &context, [&ready] { ready = true; });
    click(named(u"organisationRow-o-b"_s));
    ASSERT_TRUE(waitForSurface(*welcome, SignInModel::Surface::Content)) << rig.logLines().join(u"\n"_s).toStdString();
    // The content surface alone is not enough: the organisation must have been announced and the
    // live updates must exist and be done connecting before the requests are counted.
    ASSERT_TRUE(waitUntil([&] { return ready && model.liveUpdates() && !model.liveUpdates()->isConnecting(); }, 30s))
        << rig.logLines().join(u"\n"_s).toStdString();
    const auto* phase = model.session().phase().as<SessionPhase::Ready>();
    ASSERT_TRUE(phase);
    EXPECT_EQ(phase->org.id, u"o-b"_s);

    // At the back-end: what the application asks from now on is asked for
    // the organisation picked.
    const qsizetype before = listRequestOrganisations().size();
    // Marking the size before the refresh separates this refresh's requests from those made during
    // sign-in.
    runTask(model.routinesStore().refresh());
    const QStringList orgs = listRequestOrganisations();
    // Without a new request the loop below would check nothing and pass.
    ASSERT_GT(orgs.size(), before);
    for (qsizetype n = before; n < orgs.size(); ++n)
        EXPECT_EQ(orgs.at(n), u"o-b"_s);
    // Looks at the whole record since the fixture's reset: the organisation not picked may not
    // appear in earlier requests either.
    EXPECT_FALSE(orgs.contains(u"o-a"_s));
}

TEST_F(UpdatesViewTest, TheWelcomeOfAnAccountWithoutAccessOffersTheWebApplicationAndTheWayOut)
{
    // Set before the sign-in, so the account comes back with an empty organisation list and the
    // welcome ends on the no-access surface instead of the picker.
    peers().setAccount(QJsonObject{{u"organisations"_s, QJsonArray{}}});
    AppViewModel& model = launched();
    ASSERT_TRUE(show(welcomeWindow, model));
    SignInModel* welcome = modelOf(u"welcome"_s);
    ASSERT_TRUE(welcome);
    QList<QUrl> browsed;
    // Notes the page instead of opening a browser, as the fixture does for the updater.
    welcome->setUrlOpener([&browsed](const QUrl& url) { browsed << url; });

    click(button(u"Logg inn"_s));
    ASSERT_TRUE(waitForSurface(*welcome, SignInModel::Surface::NoAccess)) << rig.logLines().join(u"\n"_s).toStdString();
    const QString message = u"Brukeren har ikke tilgang til "_s + OrvaneBrand::displayName() +
                            u" ennå. Åpne webappen for invitasjon eller videre oppsett."_s;
    ASSERT_TRUE(waitUntil([&] { return shownText(message) != nullptr; }));
    writeViewShots(*window, u"welcome-no-access"_s, {smallWindow, largeWindow}, TextLayoutCheck::on);

    click(button(u"Åpne i nettleser"_s));
    EXPECT_EQ(browsed, QList<QUrl>{QUrl(u"http://127.0.0.1"_s)});
    click(button(u"Logg ut"_s));
    ASSERT_TRUE(waitForSurface(*welcome, SignInModel::Surface::SignIn)) << rig.logLines().join(u"\n"_s).toStdString();
    // Signing out by choice leaves no error text behind.
    EXPECT_EQ(welcome->signInError(), QString());
}

TEST_F(VersionGateViewTest, AVersionBelowTheServedMinimumIsBlockedUntilThePolicyLetsItThrough)
{
    // Both the policy and the feed must be in place before launched(), since a policy set after
    // the first fetch would not be asked for until the clock has moved.
    setPolicy(u"99.0.0"_s);
    serveFeed(feedOf(itemOf(u"99.0.0"_s)));
    AppViewModel& model = launched();
    // The window is made only once the gate is blocked, so the checks below see the blocking
    // screen from the start.
    ASSERT_TRUE(waitUntil([&] { return model.versionGate().presentedState().kind == VersionGate::State::Kind::blocked; }, 30s))
        << rig.logLines().join(u"\n"_s).toStdString();
    ASSERT_TRUE(show(gatedWindow, model, {{u"updater"_s, QVariant::fromValue(&updater)}}));

    ASSERT_TRUE(named(u"force-update-blocking-view"_s));
    // Finding nothing means the content is not in the item tree at all; named() also returns
    // hidden items.
    EXPECT_FALSE(named(u"content"_s));
    EXPECT_TRUE(shownText(u"Oppdatering kreves"_s));
    EXPECT_TRUE(shownText(u"Denne versjonen av Orvane støttes ikke lenger. Oppdater for å fortsette."_s));
    EXPECT_TRUE(rig.logged(u"version gate blocked: installed=1.0.0 minimum=99.0.0"_s));
    writeViewShots(*window, u"version-gate-blocked"_s, {smallWindow, largeWindow}, TextLayoutCheck::on);

    // "Oppdater" starts a check for updates, from the keyboard too.
    QSignalSpy finished(&updater, &UpdateController::checkFinished);
    click(button(u"Oppdater"_s));
    ASSERT_TRUE(waitUntil([&] { return finished.count() == 1; }, 30s));
    EXPECT_EQ(updater.status(), UpdateController::Status::UpdateAvailable);
    EXPECT_EQ(updater.offeredVersion(), u"99.0.0"_s);
    updater.dismiss();
    QTest::keyClick(window.get(), Qt::Key_Tab);
    // Space goes to the item with focus, so this has to hold before the key press means anything.
    ASSERT_EQ(window->activeFocusItem(), button(u"Oppdater"_s));
    QTest::keyClick(window.get(), Qt::Key_Space);
    ASSERT_TRUE(waitUntil([&] { return finished.count() == 2; }, 30s));

    // A later policy that accepts this version brings fresh content back.
    setPolicy(u"0.9.0"_s);
    // Two hours is past the one-hour limit, so the next call fetches the new policy. The installed
    // 1.0.0 is then above the minimum of 0.9.0.
    rig.wall.advance(2h);
    runTask(model.versionGate().refreshPolicyIfStale());
    // The gate has its answer when the task ends, while the view needs the wait that follows.
    EXPECT_EQ(model.versionGate().presentedState().kind, VersionGate::State::Kind::ok);
    ASSERT_TRUE(waitUntil([&] { return named(u"content"_s) != nullptr; }));
    EXPECT_FALSE(named(u"force-update-blocking-view"_s));
}

TEST_F(UpdatesViewTest, TheDialogTellsWhatTheCheckFoundAndOpensTheDownloadPageOfANewerRelease)
{
    // Loads the dialog by itself, without the application model, since the updater is all it is
    // given.
    QQmlComponent component(&engine, QUrl(u"qrc:/qt-project.org/imports/Orvane/Updates/UpdateDialog.qml"_s));
    ASSERT_TRUE(component.isReady()) << component.errorString().toStdString();
    // The controller is set while the object is created, so bindings never run without it. A root
    // that is not a window gives null and stops the test below.
    window.reset(
        qobject_cast<QQuickWindow*>(component.createWithInitialProperties({{u"controller"_s, QVariant::fromValue(&updater)}})));
    ASSERT_TRUE(window);
    EXPECT_FALSE(window->isVisible());
    QSignalSpy finished(&updater, &UpdateController::checkFinished);

    struct Case {
        const char* shot;
        QString feed;
        int status;
        QString title;
        QStringList buttons;
    };
    const QString brand = OrvaneBrand::displayName();
    // With 1.0.0 installed, a feed of 0.9.0 and 1.0.0 holds nothing newer. The second feed breaks
    // off in the middle of its XML but arrives with status 200, so the failure comes from reading
    // it. The available release stands last because the checks after the loop go on with its open
    // dialog.
    const std::array cases{
        Case{"update-dialog-up-to-date",
             feedOf(itemOf(u"0.9.0"_s) + itemOf(u"1.0.0"_s)),
             200,
             u"Du har den nyeste versjonen"_s,
             {u"OK"_s}},
        Case{"update-dialog-failed", u"<rss><channel>"_s, 200, u"Kunne ikke se etter oppdateringer"_s, {u"OK"_s}},
        Case{"update-dialog-available",
             feedOf(itemOf(u"1.2.0"_s)),
             200,
             u"En ny versjon av "_s + brand + u" er tilgjengelig"_s,
             {u"Senere"_s, u"Åpne nedlastingssiden"_s}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.shot);
        serveFeed(c.feed, c.status);
        // The spy lives across all cases, so each one waits for one more signal than it started
        // with.
        const qsizetype before = finished.count();
        updater.checkForUpdates();
        // The dialog shows as soon as the check starts, before there is a result.
        ASSERT_TRUE(window->isVisible());
        ASSERT_TRUE(waitUntil([&] { return finished.count() == before + 1; }, 30s));
        ASSERT_TRUE(activated(*window));
        EXPECT_TRUE(shownText(c.title));
        for (const QString& label : c.buttons)
            EXPECT_TRUE(button(label)) << label.toStdString();
        writeViewShots(*window, QString::fromLatin1(c.shot), dialogSizes, TextLayoutCheck::on);
        // A lone "OK" closes the dialog, so the next case proves that a check opens it again. The
        // case with two buttons stays open.
        if (c.buttons.size() == 1) {
            click(button(c.buttons.first()));
            EXPECT_TRUE(waitUntil([&] { return !window->isVisible(); }));
        }
    }

    EXPECT_TRUE(shownText(brand + u" 1.2.0 kan lastes ned. Du har versjon 1.0.0."_s));
    click(button(u"Åpne nedlastingssiden"_s));
    EXPECT_EQ(opened, QList<QUrl>{QUrl(u"https://download.orvane.example/linux/1.2.0/"_s)});
    // Opening the download page also closes the dialog.
    EXPECT_TRUE(waitUntil([&] { return !window->isVisible(); }));
}
