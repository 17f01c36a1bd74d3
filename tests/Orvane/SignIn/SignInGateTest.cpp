// The sign-in gate and the tray's sign-in sections in real windows on the
// test session's X server, over the application model signed in and out
// through the identity provider and the stateful back-end, driven with the
// mouse; each state is photographed in both schemes.
#include "SignInViewRig.h"

#include "OrvaneClient/Api/DravikClient.h"
#include "OrvaneClient/Config/OrvaneBrand.h"
#include "OrvaneClient/Storage/CacheKeyStore.h"
#include "OrvaneClient/Storage/ChunkQueueDatabase.h"
#include "OrvaneClient/Storage/ChunkQueueManager.h"

#include "support/ViewShots.h"

#include <QFileInfo>
#include <QSignalSpy>
#include <QtQml/QQmlExtensionPlugin>

// A statically linked QML plugin is registered only if something refers to it, and this macro
// makes that reference. Without these two lines the imports of OrvaneDesign and Orvane.SignIn in
// the QML below would have no plugin to resolve to. The macro declares a symbol at global scope,
// so it stays outside the namespaces.
Q_IMPORT_QML_PLUGIN(OrvaneDesignPlugin)
Q_IMPORT_QML_PLUGIN(Orvane_SignInPlugin)

using namespace orvane;
using namespace orvane::test;

namespace {

// The gate around a stand-in for the main window's detail column.
const QByteArray gateWindow = R"(
import QtQuick
import OrvaneDesign
import Orvane.SignIn

Window {
    id: window
    property QtObject app
    width: 560
    height: 640
    visible: true
    color: OrvaneColor.background

    SignInGate {
        objectName: "gate"
        anchors.fill: parent
        app: window.app

        // Stands in for the notes, as a page of them reads when it has
        // nothing to show yet.
        OrvaneEmptyState {
            objectName: "content"
            icon: "doc.text"
            title: "Notatene dine"
        }
    }
}
)";

// The tray panel's column as the panel shows it: one section per phase.
const QByteArray sectionsWindow = R"(
import QtQuick
import OrvaneDesign
import Orvane.SignIn

Window {
    id: window
    property QtObject app
    width: 320
    height: 360
    visible: true
    color: OrvaneColor.background

    SignInModel {
        id: signIn
        objectName: "sectionsModel"
        app: window.app
    }

    Item {
        anchors.fill: parent
        anchors.margins: OrvaneSpacing.medium

        SignedOutSection {
            width: parent.width
            visible: signIn.surface === SignInModel.SignIn
            model: signIn
        }
        SigningInSection {
            visible: signIn.surface === SignInModel.SigningIn
            model: signIn
        }
        NoAccessSection {
            width: parent.width
            visible: signIn.surface === SignInModel.NoAccess
            model: signIn
        }
        OrgPickerSection {
            width: parent.width
            visible: signIn.surface === SignInModel.OrgPicking
            model: signIn
        }
    }
}
)";

// The tray panel is a narrow column.
const QList<ViewShotSize> traySizes{{u"small"_s, QSize(300, 300)}, {u"large"_s, QSize(420, 360)}};

// Adds to the rig what these tests share: finding the model inside the gate, and picking an
// organisation in a way that leaves the application model settled. The pick works for either
// window, since the caller passes in the model whose surface is to be watched.
struct SignInGateTest : SignInViewRig {
    // The model belongs to the gate in the loaded window, so this is called after show() and the
    // result is asserted before use.
    SignInModel* gateModel() const { return modelOf(u"gate"_s); }

    // Picks the organisation of that row with the mouse and waits until it
    // is ready, its stores reloaded, and the feed has connected and reloaded
    // the lists once more: from then on only what the test does happens, and
    // the model may go.
    void pick(AppViewModel& model, SignInModel& signIn, const QString& organisationID)
    {
        // The signal is connected before the click, so an organisation that becomes ready quickly
        // is not missed. The handler writes to a local variable, and the local context object ends
        // the connection when the function returns, including an early return from a failed
        // assertion.
        bool ready = false;
        QObject context;
        QObject::connect(&model, &AppViewModel::organisationReady, &context, [&ready] { ready = true; });
        click(named(u"organisationRow-"_s + organisationID));
        ASSERT_TRUE(waitForSurface(signIn, SignInModel::Surface::Content)) << rig.logLines().join(u"\n"_s).toStdString();
        // The content surface alone is too early a sign, so four things must hold together: the
        // ready signal has come, the session lists have reached at least their second revision, a
        // live updates object exists, and it is no longer connecting. The pointer is tested before
        // it is asked.
        ASSERT_TRUE(waitUntil(
            [&] { return ready && model.sessionsRevision() >= 2 && model.liveUpdates() && !model.liveUpdates()->isConnecting(); },
            30s))
            << rig.logLines().join(u"\n"_s).toStdString();
    }
};

} // namespace

// Walks the gate through its surfaces in order: invitation, waiting, organisation picker, content.
// Each step starts from the state the previous one left, so the waits are assertions that end the
// test at the first surface that does not arrive.
TEST_F(SignInGateTest, SigningInWaitsThenOffersTheOrganisationsAndShowsTheContentOfThePickedOne)
{
    AppViewModel& model = launched();
    ASSERT_TRUE(show(gateWindow, model));
    SignInModel* gate = gateModel();
    ASSERT_TRUE(gate);

    // Signed out: the invitation names the environment, no error line, no content.
    EXPECT_TRUE(shownText(u"Ikke pålogget"_s));
    EXPECT_TRUE(shownText(u"Logg inn på "_s + displayName(AppModelRig::environment) + u" for å fortsette."_s));
    EXPECT_EQ(gate->signInError(), QString());
    // The same lookup finds the content once an organisation is picked, so finding nothing here
    // shows that the gate is keeping it back.
    EXPECT_FALSE(named(u"content"_s));
    writeViewShots(*window, u"signin-gate-signed-out"_s, {smallWindow, largeWindow}, TextLayoutCheck::on);

    // The hold is set before the click. Otherwise the sign-in could run through to the picker
    // before the waiting surface had been checked and photographed.
    holdUserFetch();
    click(button(u"Logg inn"_s));
    ASSERT_TRUE(waitForSurface(*gate, SignInModel::Surface::SigningIn));
    // The surface changes before the fetch has necessarily reached the back-end. Once one request
    // is held, the sign-in stays where it is until release() is called, and the checks and
    // photographs below see a steady state.
    ASSERT_TRUE(waitUntil([] { return peers().held() >= 1; }, 60s)) << rig.logLines().join(u"\n"_s).toStdString();
    // Only the spinner and its line while the browser sign-in runs.
    EXPECT_TRUE(rig.logged(u"sign in to local"_s));
    EXPECT_TRUE(shownText(u"Åpner pålogging…"_s));
    EXPECT_FALSE(button(u"Logg inn"_s));
    EXPECT_FALSE(button(u"Logg ut"_s));
    writeViewShots(*window, u"signin-gate-waiting"_s, {smallWindow, largeWindow}, TextLayoutCheck::on);

    // Two organisations and none remembered: the user picks.
    peers().release();
    ASSERT_TRUE(waitForSurface(*gate, SignInModel::Surface::OrgPicking)) << rig.logLines().join(u"\n"_s).toStdString();
    EXPECT_TRUE(shownText(u"Velg organisasjon"_s));
    EXPECT_TRUE(shownText(u"Fjordkontoret"_s));
    // The role as the service names it.
    EXPECT_TRUE(shownText(u"member"_s));
    EXPECT_TRUE(shownText(u"Bergen"_s));
    EXPECT_EQ(gate->organisations()->rowCount(), 2);
    writeViewShots(*window, u"signin-gate-org-picker"_s, {smallWindow, largeWindow}, TextLayoutCheck::on);

    // A fatal assertion inside a helper returns only from the helper. This wrapper ends the test
    // as well, so the checks below do not run on a pick that failed.
    ASSERT_NO_FATAL_FAILURE(pick(model, *gate, u"o-b"_s));
    // The phase is viewed as one particular kind, and a null pointer means it is another kind,
    // hence the assertion before the organisation is read.
    const auto* phase = model.session().phase().as<SessionPhase::Ready>();
    ASSERT_TRUE(phase);
    EXPECT_EQ(phase->org.id, u"o-b"_s);
    EXPECT_EQ(model.client().activeOrganisationID(), u"o-b"_s);
    ASSERT_TRUE(named(u"content"_s));
    EXPECT_TRUE(shownText(u"Notatene dine"_s));
    EXPECT_FALSE(shownText(u"Velg organisasjon"_s));
    writeViewShots(*window, u"signin-gate-content"_s, {smallWindow, largeWindow}, TextLayoutCheck::on);

    // A pick that comes after the phase has left picking does nothing.
    ASSERT_GT(gate->organisations()->rowCount(), 0);
    // The row count was just checked, so index 0 names a real row and the call is not ignored
    // merely for being out of range.
    gate->chooseOrganisation(0);
    EXPECT_EQ(model.client().activeOrganisationID(), u"o-b"_s);
}

TEST_F(SignInGateTest, NoAccessOpensTheWebApplicationAndSignsOutToAPlainInvitation)
{
    // An empty organisation list lets the sign-in itself succeed but leaves nothing to enter,
    // which leads to the no-access surface instead of the picker.
    peers().setAccount(QJsonObject{{u"organisations"_s, QJsonArray{}}});
    AppViewModel& model = launched();
    ASSERT_TRUE(show(gateWindow, model));
    SignInModel* gate = gateModel();
    ASSERT_TRUE(gate);
    QList<QUrl> opened;
    // The opener is replaced before the first click, so addresses are collected in the list and no
    // real browser is started.
    gate->setUrlOpener([&opened](const QUrl& url) { opened << url; });

    click(button(u"Logg inn"_s));
    ASSERT_TRUE(waitForSurface(*gate, SignInModel::Surface::NoAccess)) << rig.logLines().join(u"\n"_s).toStdString();
    const QString message = u"Brukeren har ikke tilgang til "_s + OrvaneBrand::displayName() +
                            u" ennå. Åpne webappen for invitasjon eller videre oppsett."_s;
    EXPECT_TRUE(shownText(u"Ingen tilgang"_s));
    EXPECT_TRUE(shownText(message));
    writeViewShots(*window, u"signin-gate-no-access"_s, {smallWindow, largeWindow}, TextLayoutCheck::on);

    // The web application, not the API.
    click(button(u"Åpne i nettleser"_s));
    // The whole list is compared, so a second opening, or one made earlier during the sign-in,
    // would fail here too.
    EXPECT_EQ(opened, QList<QUrl>{QUrl(u"http://127.0.0.1"_s)});

    click(button(u"Logg ut"_s));
    ASSERT_TRUE(waitForSurface(*gate, SignInModel::Surface::SignIn)) << rig.logLines().join(u"\n"_s).toStdString();
    EXPECT_TRUE(rig.logged(u"sign out"_s));
    EXPECT_EQ(gate->signInError(), QString());
    EXPECT_TRUE(shownText(u"Ikke pålogget"_s));
    EXPECT_TRUE(button(u"Logg inn"_s));
}

// Covers the two-step sign-out: the first press only raises a confirmation and leaves phase and
// file alone, the second deletes the queue and signs out.
TEST_F(SignInGateTest, ASignOutHeldBackForUnsentAudioSaysWhatWouldBeLostAndGoesOnWhenConfirmed)
{
    peers().setAccount(QJsonObject{{u"organisations"_s, QJsonArray{}}});
    AppViewModel& model = launched();
    // Audio recorded in an organisation the user no longer belongs to, never delivered.
    const QString queueFile = model.chunkQueueManager().queueFileURL(u"local"_s, u"o-gone"_s);
    {
        ASSERT_TRUE(QDir().mkpath(QFileInfo(queueFile).path()));
        CacheKeyStore keys(rig.service, u"queue_key."_s);
        ChunkQueueDatabase queue(queueFile, runTask(keys.key(u"local"_s, u"o-gone"_s)));
        // Two chunks of the same recording, numbered 0 and 1, each with 1024 bytes of filler as
        // its audio.
        for (int n = 0; n < 2; ++n)
            queue.insertChunk(QueuedChunk{u"rec-1"_s, 0, n, 30'000, u"audio/mp4"_s, QByteArray(1024, 'a')},
                              QDateTime::currentDateTimeUtc());
        // The queue is closed before the model is asked about it, so the test holds no open
        // database while the model counts the audio and later deletes the file.
        queue.close();
    }
    // Read before any sign-out, while the queue still exists. Its confirmation text becomes the
    // expected value below, so the test does not repeat the wording.
    const UnsentAudio unsent = runTask(model.unsentAudio());
    ASSERT_FALSE(unsent.isEmpty());
    ASSERT_TRUE(show(gateWindow, model));
    SignInModel* gate = gateModel();
    ASSERT_TRUE(gate);
    click(button(u"Logg inn"_s));
    ASSERT_TRUE(waitForSurface(*gate, SignInModel::Surface::NoAccess)) << rig.logLines().join(u"\n"_s).toStdString();

    // Nothing is wiped yet, and the gate says why.
    click(button(u"Logg ut"_s));
    // The surface stays on no access throughout this step, so the confirmation text is the thing
    // to wait for.
    ASSERT_TRUE(waitUntil([&] { return !gate->signOutConfirmation().isEmpty(); }, 60s))
        << rig.logLines().join(u"\n"_s).toStdString();
    EXPECT_EQ(gate->signOutConfirmation(), unsent.confirmationText());
    EXPECT_EQ(model.phaseKind(), SessionPhase::Kind::noAccess);
    EXPECT_TRUE(QFileInfo::exists(queueFile));
    EXPECT_TRUE(shownText(unsent.confirmationText()));
    writeViewShots(*window, u"signin-gate-no-access-unsent"_s, {smallWindow, largeWindow}, TextLayoutCheck::on);

    click(button(u"Logg ut likevel"_s));
    ASSERT_TRUE(waitForSurface(*gate, SignInModel::Surface::SignIn)) << rig.logLines().join(u"\n"_s).toStdString();
    EXPECT_TRUE(rig.logged(u"sign out confirmed — unsent audio is deleted"_s));
    EXPECT_FALSE(QFileInfo::exists(queueFile));
    EXPECT_EQ(gate->signOutConfirmation(), QString());
}

TEST_F(SignInGateTest, AFailedSignInShowsItsReasonUnderTheInvitation)
{
    // The account does have an organisation, so the failure can come only from the 500 answered to
    // the user fetch, and not from missing access.
    peers().setAccount(QJsonObject{{u"organisations"_s, QJsonArray{fjord}}, {u"fail"_s, QJsonObject{{u"me"_s, 500}}}});
    AppViewModel& model = launched();
    ASSERT_TRUE(show(gateWindow, model));
    SignInModel* gate = gateModel();
    ASSERT_TRUE(gate);

    // From the keyboard: Tab reaches the button, Space presses it.
    QTest::keyClick(window.get(), Qt::Key_Tab);
    // Fatal, because the Space that follows goes to whichever item has the focus.
    ASSERT_EQ(window->activeFocusItem(), button(u"Logg inn"_s));
    QTest::keyClick(window.get(), Qt::Key_Space);
    // The gate starts on this same surface, so waiting for the surface alone would succeed at
    // once. The error text marks that the attempt has run and come back.
    ASSERT_TRUE(waitUntil([&] { return gate->surface() == SignInModel::Surface::SignIn && !gate->signInError().isEmpty(); }, 60s))
        << rig.logLines().join(u"\n"_s).toStdString();
    const auto* phase = model.session().phase().as<SessionPhase::SignedOut>();
    ASSERT_TRUE(phase && phase->error);
    EXPECT_TRUE(shownText(*phase->error));
    EXPECT_TRUE(button(u"Logg inn"_s));
    writeViewShots(*window, u"signin-gate-signed-out-error"_s, {smallWindow, largeWindow}, TextLayoutCheck::on);
}

TEST_F(SignInGateTest, TheTraySectionsFollowThePhaseFromSignInToThePickedOrganisation)
{
    AppViewModel& model = launched();
    ASSERT_TRUE(show(sectionsWindow, model));
    auto* sections = window->findChild<SignInModel*>(u"sectionsModel"_s);
    ASSERT_TRUE(sections);

    // A long reason is cut after three lines.
    model.session().setPhase(
        SessionPhase::signedOut(QString(u"Innloggingen feilet fordi tjenesten svarte uventet. "_s).repeated(6)));
    EXPECT_TRUE(shownText(u"Logg inn for å bruke "_s + OrvaneBrand::displayName()));
    EXPECT_TRUE(shownText(u"Pålogging åpnes i nettleseren og returnerer automatisk til appen."_s));
    QQuickItem* error = named(u"signedOutSectionError"_s);
    ASSERT_TRUE(error && error->isVisible());
    EXPECT_LE(error->property("lineCount").toInt(), 3);
    // A short text would also stay within three lines. The sentence repeated six times gives 312
    // characters, and the truncated flag shows that the limit really cut it.
    EXPECT_TRUE(error->property("truncated").toBool());
    writeViewShots(*window, u"signin-sections-signed-out"_s, traySizes, TextLayoutCheck::on);

    model.session().setPhase(SessionPhase::signedOut());
    EXPECT_FALSE(named(u"signedOutSectionError"_s)->isVisible());
    // The coordinator announces every assignment; the view hears only changes.
    QSignalSpy changes(sections, &SignInModel::stateChanged);
    model.session().setPhase(SessionPhase::signedOut());
    EXPECT_EQ(changes.count(), 0);

    holdUserFetch();
    click(named(u"signedOutSectionSignIn"_s));
    ASSERT_TRUE(waitForSurface(*sections, SignInModel::Surface::SigningIn));
    ASSERT_TRUE(waitUntil([] { return peers().held() >= 1; }, 60s)) << rig.logLines().join(u"\n"_s).toStdString();
    EXPECT_TRUE(shownText(u"Åpner pålogging…"_s));
    writeViewShots(*window, u"signin-sections-waiting"_s, traySizes, TextLayoutCheck::on);

    peers().release();
    ASSERT_TRUE(waitForSurface(*sections, SignInModel::Surface::OrgPicking)) << rig.logLines().join(u"\n"_s).toStdString();
    writeViewShots(*window, u"signin-sections-org-picker"_s, traySizes, TextLayoutCheck::on);

    // The gate test picks the other organisation, o-b, so between them the two tests pick both.
    ASSERT_NO_FATAL_FAILURE(pick(model, *sections, u"o-a"_s));
    EXPECT_EQ(model.client().activeOrganisationID(), u"o-a"_s);

    // The no-access section, shown through the coordinator's phase.
    model.session().setPhase(SessionPhase::noAccess(u"Brukeren har ikke tilgang."_s));
    EXPECT_TRUE(shownText(u"Ingen tilgang"_s));
    EXPECT_TRUE(shownText(u"Brukeren har ikke tilgang."_s));
    EXPECT_TRUE(named(u"noAccessSectionOpenInBrowser"_s)->isVisible());
    EXPECT_TRUE(named(u"noAccessSectionSignOut"_s)->isVisible());
    writeViewShots(*window, u"signin-sections-no-access"_s, traySizes, TextLayoutCheck::on);
}
