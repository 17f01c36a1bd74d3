// The introduction in the real setup window on the test session's X server,
// against the local back-end and the sound server, driven with the mouse
// and the keyboard: a first launch from the welcome page to the end (the
// sign-in through the identity provider's pages, the permissions, the
// preferences and a trial recording that reaches the back-end), a second
// launch that skips it, a sound server without a microphone, and "Hopp
// over" during a recording, whoever started it. Every page is written to
// build/screens in both schemes.
#include "Onboarding/OnboardingWindowModel.h"
#include "OrvaneAppCore/Application/OnboardingState.h"
#include "OrvaneAppCore/Application/RecordingPillState.h"
#include "OrvaneAppCore/Stores/TemplatesStore.h"
#include "OrvaneApplication.h"
#include "OrvaneRecordingCore/Coordinator/RecordingCoordinator.h"
#include "Tray/PillPlacementSettings.h"
#include "Tray/TrayPanelWindow.h"

#include "Orvane/Onboarding/WithoutMicrophone.h"
#include "Orvane/Tray/ViewDriver.h"
#include "OrvaneAppCore/Application/AppModelRig.h"
#include "OrvaneDesktopAudioCore/SoundServerTestTools.h"
#include "support/AccessibilityBus.h"
#include "support/LocalBackend.h"
#include "support/ViewShots.h"

#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonObject>
#include <QQuickView>
#include <QQuickWindow>
#include <QTest>

#include <gtest/gtest.h>

namespace orvane {
namespace {

using namespace std::chrono_literals;
using namespace Qt::StringLiterals;
using test::clickItem;
using test::itemNamed;
using test::runTask;
using test::shows;
using test::textOf;
using test::waitUntil;

class OnboardingView : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        s_data = new QTemporaryDir();
        s_backend = new test::LocalBackend(QStringLiteral(ORVANE_BUILD_DIR), s_data->filePath(u"backend/data.json"_s));
    }
    static void TearDownTestSuite()
    {
        delete s_backend;
        s_backend = nullptr;
        delete s_data;
        s_data = nullptr;
    }

    OnboardingView() { test::pactl({u"set-default-source"_s, u"virtual_mic"_s}); }

    ~OnboardingView() override
    {
        if (rig.model && rig.model->recording().hasActiveRecording())
            runTask(rig.model->recordingPill().stopRecording(), 60s);
        application.reset();
        if (rig.model && rig.model->liveUpdates())
            rig.model->liveUpdates()->stop();
    }

    static test::LocalBackend& backend() { return *s_backend; }
    static int chunksReceived() { return backend().control(u"/__chunks"_s).object()[u"received"_s].toInt(); }

    std::string log() const { return rig.model ? rig.logLines().join(u"\n"_s).toStdString() : std::string(); }

    // A launch of the model with what is stored; its restore of an earlier
    // sign-in has run.
    AppViewModel& launch()
    {
        application.reset();
        AppViewModel& model = rig.launch();
        EXPECT_TRUE(waitUntil([&] { return model.liveUpdates() != nullptr; }, 30s)) << log();
        return model;
    }

    // Launched with the introduction stored at that step, and signed in.
    AppViewModel& signedInAt(int stepValue)
    {
        rig.defaults.setValue(OnboardingState::stepKey, stepValue);
        AppViewModel& model = launch();
        signIn(model);
        return model;
    }

    // A tone in the virtual microphone for the rest of the test.
    void playTone() { tone.emplace(files.tone(440, 60.0, 0.4), u"mic_feed"_s); }

    void signIn(AppViewModel& model)
    {
        bool ready = false;
        QObject context;
        QObject::connect(&model, &AppViewModel::organisationReady, &context, [&ready] { ready = true; });
        runTask(model.session().signIn(), 60s);
        ASSERT_TRUE(waitUntil([&] { return ready; }, 30s)) << log();
    }

    // The application presents the setup window as on a first launch of
    // the tray; none when it presents none.
    QQuickWindow* presentSetup(AppViewModel& model)
    {
        OrvaneApplication::Options options;
        options.showTray = false;
        application = std::make_unique<OrvaneApplication>(model, rig.defaults, std::move(options));
        EXPECT_TRUE(application->isValid());
        application->presentSetupOnFirstLaunch();
        QQuickWindow* window = application->window(OrvaneApplication::setupWindowID);
        if (!window)
            return nullptr;
        EXPECT_TRUE(QTest::qWaitForWindowExposed(window));
        window->requestActivate();
        EXPECT_TRUE(QTest::qWaitForWindowActive(window));
        return window;
    }

    int step() const { return application->onboarding().currentStep(); }

    static QString pillLabel(QQuickWindow& window, const char* name)
    {
        QQuickItem* pill = itemNamed(window, name);
        return pill ? pill->property("label").toString() : QString();
    }

    // The spinners a named item holds itself, shown or not.
    static int spinnersIn(QQuickWindow& window, const char* name)
    {
        QQuickItem* root = itemNamed(window, name);
        int found = 0;
        for (QQuickItem* item : root ? root->childItems() : QList<QQuickItem*>())
            found += QString::fromLatin1(item->metaObject()->className()).startsWith(u"Spinner"_s);
        return found;
    }

    static bool enabled(QQuickWindow& window, const char* name)
    {
        QQuickItem* item = itemNamed(window, name);
        return item && item->isEnabled();
    }

    void shoot(QQuickWindow& window, const QString& view)
    {
        // The page has faded in, as a person sees it.
        QQuickItem* page = itemNamed(window, "stepPage");
        EXPECT_TRUE(page && waitUntil([&] { return page->opacity() == 1.0; }, 5s)) << view.toStdString();
        EXPECT_EQ(test::writeViewShots(window, view, {test::smallWindow, test::largeWindow}, test::TextLayoutCheck::on).size(), 4) << view.toStdString();
        window.requestActivate();
        EXPECT_TRUE(QTest::qWaitForWindowActive(&window));
    }

    static inline QTemporaryDir* s_data = nullptr;
    static inline test::LocalBackend* s_backend = nullptr;
    test::AppModelRig rig{Configuration::fromLaunchArguments(backend().launchArguments())(OrvaneEnvironment::local),
                          test::AppModelRig::Clocks::system};
    std::unique_ptr<OrvaneApplication> application;
    test::AudioFiles files;
    std::optional<test::Player> tone;
};

TEST_F(OnboardingView, AFirstLaunchWalksFromWelcomeToTheEndAndTheNextLaunchSkipsIt)
{
    ASSERT_EQ(QGuiApplication::platformName(), u"xcb"_s);
    ASSERT_FALSE(backend().value(u"api"_s).isEmpty()) << "the local back-end did not start";
    AppViewModel& model = launch();
    ASSERT_EQ(model.session().phase().kind(), SessionPhase::Kind::signedOut);
    // Each page's heading and explanation reach a screen reader, with the
    // step the row of steps shows.
    const std::unique_ptr<test::AccessibilityBus> screenReader = test::AccessibilityBus::ofThisProcess();
    const auto readsAloud = [&](const QString& name, std::optional<uint> role = std::nullopt) {
        EXPECT_TRUE(waitUntil([&] { return screenReader->named(name, role).has_value(); }, 5s))
            << "a screen reader does not read \"" << name.toStdString() << '"';
    };
    QQuickWindow* setup = presentSetup(model);
    ASSERT_TRUE(setup);
    QQuickWindow& window = *setup;
    EXPECT_EQ(window.title(), u"Velkommen til "_s + application->onboarding().displayName());
    readsAloud(application->onboarding().displayName(), test::AccessibilityBus::heading);
    readsAloud(textOf(window, "welcomeText"));
    readsAloud(u"1. "_s + textOf(window, "stepTitle0") + u", gjeldende steg"_s);

    // Welcome: no way back and nothing to skip; Return starts.
    ASSERT_TRUE(shows(window, "welcomeStep"));
    EXPECT_FALSE(shows(window, "backButton"));
    EXPECT_FALSE(shows(window, "skipButton"));
    EXPECT_EQ(textOf(window, "primaryButton"), u"Kom i gang"_s);
    EXPECT_EQ(textOf(window, "stepTitle5"), u"Panelet"_s);
    shoot(window, u"onboarding-welcome"_s);
    QTest::keyClick(&window, Qt::Key_Tab);
    EXPECT_TRUE(itemNamed(window, "primaryButton")->hasActiveFocus());
    QTest::keyClick(&window, Qt::Key_Escape);
    QTest::keyClick(&window, Qt::Key_Left, Qt::ControlModifier);
    EXPECT_EQ(step(), 0);
    QTest::keyClick(&window, Qt::Key_Return);
    ASSERT_EQ(step(), 1);

    // Sign-in: "Fortsett" waits for the sign-in, which the user makes in
    // the browser.
    ASSERT_TRUE(waitUntil([&] { return shows(window, "signedOutLayout"); }, 5s));
    readsAloud(u"Pålogging åpnes i nettleseren."_s);
    readsAloud(u"1. "_s + textOf(window, "stepTitle0") + u", fullført"_s);
    EXPECT_FALSE(enabled(window, "primaryButton"));
    QTest::keyClick(&window, Qt::Key_Return);
    EXPECT_EQ(step(), 1);
    shoot(window, u"onboarding-signin"_s);
    bool ready = false;
    QObject context;
    QObject::connect(&model, &AppViewModel::organisationReady, &context, [&ready] { ready = true; });
    ASSERT_TRUE(clickItem(window, "signInButton"));
    ASSERT_TRUE(waitUntil([&] { return ready && shows(window, "readyLayout"); }, 60s)) << log();
    EXPECT_FALSE(textOf(window, "userLine").isEmpty());
    EXPECT_FALSE(textOf(window, "organisationLine").isEmpty());
    EXPECT_TRUE(enabled(window, "primaryButton"));
    shoot(window, u"onboarding-signin-ready"_s);
    ASSERT_TRUE(clickItem(window, "primaryButton"));
    ASSERT_EQ(step(), 2);

    // Permissions: the sound server offers the virtual microphone and the
    // speakers' monitor.
    ASSERT_TRUE(waitUntil([&] { return shows(window, "permissionsStep"); }, 5s));
    EXPECT_EQ(pillLabel(window, "microphonePill"), u"Gitt"_s);
    EXPECT_EQ(pillLabel(window, "screenPill"), u"Gitt"_s);
    readsAloud(u"Mikrofon"_s, test::AccessibilityBus::heading);
    readsAloud(u"Mikrofonen fanger deg og rommet."_s);
    EXPECT_FALSE(shows(window, "microphoneAction"));
    EXPECT_TRUE(shows(window, "skipButton"));
    shoot(window, u"onboarding-permissions"_s);
    ASSERT_TRUE(clickItem(window, "primaryButton"));
    ASSERT_EQ(step(), 3);

    // Preferences: each choice is stored at once.
    ASSERT_TRUE(waitUntil([&] { return shows(window, "preferencesStep"); }, 5s));
    ASSERT_TRUE(clickItem(window, "placement-bottom"));
    EXPECT_EQ(rig.defaults.stringValue(PillPlacementSettings::key), u"bottom"_s);
    ASSERT_TRUE(clickItem(window, "meetingDetectionSwitch"));
    EXPECT_EQ(rig.defaults.boolValue(u"orvane.meetingDetection.enabled"_s), true);
    // A screen reader's toggle and press are the user's too: each is stored.
    const std::optional<test::AccessibilityBus::Node> meetingSwitch = screenReader->find([&](const auto& node) {
        return screenReader->name(node) == u"Møtedeteksjon"_s && screenReader->role(node) != test::AccessibilityBus::heading;
    });
    ASSERT_TRUE(meetingSwitch);
    for (const auto& [action, stored] : {std::pair{u"Toggle"_s, false}, std::pair{u"Press"_s, true}}) {
        SCOPED_TRACE(action.toStdString());
        EXPECT_TRUE(screenReader->doAction(*meetingSwitch, action));
        EXPECT_TRUE(waitUntil([&] { return rig.defaults.boolValue(u"orvane.meetingDetection.enabled"_s) == stored; }, 2s));
        EXPECT_EQ(itemNamed(window, "meetingDetectionSwitch")->property("checked").toBool(), stored);
        EXPECT_TRUE(waitUntil([&] { return screenReader->hasState(*meetingSwitch, test::AccessibilityBus::checked) == stored; }, 2s));
    }
    shoot(window, u"onboarding-preferences"_s);
    ASSERT_TRUE(clickItem(window, "primaryButton"));
    ASSERT_EQ(step(), 4);

    // The trial: a few seconds of a tone in the microphone reach the
    // back-end; stopped, it becomes a note of the new account's dictation
    // template.
    ASSERT_TRUE(waitUntil([&] { return shows(window, "proofIntro"); }, 5s));
    EXPECT_FALSE(shows(window, "skipButton"));
    shoot(window, u"onboarding-proof"_s);
    playTone();
    const int before = chunksReceived();
    ASSERT_TRUE(clickItem(window, "proofStartButton"));
    ASSERT_TRUE(waitUntil([&] { return model.recording().hasActiveRecording() && shows(window, "proofRecording"); }, 60s))
        << log();
    EXPECT_TRUE(shows(window, "skipButton"));
    ASSERT_TRUE(waitUntil([&] { return chunksReceived() >= before + 3; }, 40s)) << log();
    ASSERT_TRUE(waitUntil([&] { return textOf(window, "proofElapsed") != u"00:00"_s; }, 5s));
    shoot(window, u"onboarding-proof-recording"_s);
    ASSERT_TRUE(clickItem(window, "proofStopButton"));
    ASSERT_TRUE(waitUntil([&] { return !model.recording().hasActiveRecording() && shows(window, "proofNote"); }, 60s)) << log();
    EXPECT_EQ(pillLabel(window, "proofBadge"), u"Notatet er klart"_s);
    EXPECT_GE(chunksReceived(), before + 3);
    shoot(window, u"onboarding-proof-result"_s);
    ASSERT_TRUE(waitUntil([&] { return model.session().phase().kind() == SessionPhase::Kind::ready; }, 30s)) << log();
    ASSERT_TRUE(clickItem(window, "primaryButton"));
    ASSERT_EQ(step(), 5);

    // The last page: the test's desktop has no tray, and says so.
    ASSERT_TRUE(waitUntil([&] { return shows(window, "menuBarStep"); }, 5s));
    EXPECT_TRUE(textOf(window, "menuBarExplanation").contains(u"ikke noe systemstatusfelt"_s));
    readsAloud(textOf(window, "menuBarTitle"), test::AccessibilityBus::heading);
    readsAloud(textOf(window, "menuBarExplanation"));
    EXPECT_EQ(textOf(window, "primaryButton"), u"Ferdig"_s);
    shoot(window, u"onboarding-menubar"_s);
    ASSERT_TRUE(clickItem(window, "primaryButton"));
    EXPECT_TRUE(model.onboarding().completed());
    EXPECT_EQ(rig.defaults.boolValue(OnboardingState::completedKey), true);
    EXPECT_EQ(rig.defaults.integerValue(OnboardingState::stepKey), 5);
    EXPECT_EQ(model.mainWindowSection(), MainSidebarItem::notes);
    EXPECT_TRUE(waitUntil([&] { return !window.isVisible(); }, 5s));
    QQuickWindow* main = application->window(OrvaneApplication::mainWindowID);
    ASSERT_TRUE(main);
    EXPECT_TRUE(QTest::qWaitForWindowExposed(main));

    // The next launch opens no setup window.
    AppViewModel& next = launch();
    EXPECT_TRUE(next.onboarding().completed());
    EXPECT_EQ(presentSetup(next), nullptr);
}

TEST_F(OnboardingView, WithoutAMicrophoneThePermissionsPageSaysSoAndTheTrialIsStillOffered)
{
    AppViewModel& model = signedInAt(2);
    std::optional<test::WithoutMicrophone> noInput;
    noInput.emplace();
    QQuickWindow* setup = presentSetup(model);
    ASSERT_TRUE(setup);
    QQuickWindow& window = *setup;

    ASSERT_EQ(step(), 2);
    ASSERT_TRUE(waitUntil([&] { return shows(window, "permissionsStep"); }, 5s));
    EXPECT_EQ(pillLabel(window, "microphonePill"), u"Mangler"_s);
    EXPECT_TRUE(textOf(window, "microphoneHelp").startsWith(u"Fant ingen mikrofon."_s));
    EXPECT_EQ(textOf(window, "microphoneAction"), u"Sjekk på nytt"_s);
    // The page's button is reached with the keyboard.
    for (int press = 0; press < 4 && !itemNamed(window, "microphoneAction")->hasActiveFocus(); ++press)
        QTest::keyClick(&window, Qt::Key_Tab);
    EXPECT_TRUE(itemNamed(window, "microphoneAction")->hasActiveFocus());
    EXPECT_EQ(pillLabel(window, "screenPill"), u"Gitt"_s);
    shoot(window, u"onboarding-permissions-no-microphone"_s);

    // Skipped past the permissions, the trial is offered all the same.
    // Without a microphone its start fails, and the failure speaks through
    // the start error under the text; the button stays.
    QTest::keyClick(&window, Qt::Key_Escape);
    ASSERT_EQ(step(), 3);
    QTest::keyClick(&window, Qt::Key_Escape);
    ASSERT_EQ(step(), 4);
    ASSERT_TRUE(waitUntil([&] { return shows(window, "proofIntro"); }, 5s));
    EXPECT_TRUE(enabled(window, "proofStartButton"));
    EXPECT_FALSE(shows(window, "proofStartError"));
    ASSERT_TRUE(clickItem(window, "proofStartButton"));
    ASSERT_TRUE(waitUntil([&] { return shows(window, "proofStartError"); }, 60s)) << log();
    EXPECT_FALSE(model.recording().hasActiveRecording());
    EXPECT_FALSE(textOf(window, "proofStartError").isEmpty());
    ASSERT_TRUE(waitUntil([&] { return enabled(window, "proofStartButton"); }, 10s));
    shoot(window, u"onboarding-proof-no-microphone"_s);

    // Back on the permissions page with a microphone plugged in, a new look
    // finds it.
    QTest::keyClick(&window, Qt::Key_Left, Qt::ControlModifier);
    QTest::keyClick(&window, Qt::Key_Left, Qt::ControlModifier);
    ASSERT_EQ(step(), 2);
    noInput.reset();
    ASSERT_TRUE(waitUntil([&] { return shows(window, "microphoneAction"); }, 5s));
    ASSERT_TRUE(clickItem(window, "microphoneAction"));
    EXPECT_TRUE(waitUntil([&] { return pillLabel(window, "microphonePill") == u"Gitt"_s; }, 5s));
    EXPECT_FALSE(shows(window, "microphoneAction"));
}

TEST_F(OnboardingView, SkippingLeavesTheUsersOwnRecordingRunning)
{
    AppViewModel& model = signedInAt(4);
    playTone();
    const RecordingActionOutcome started = runTask(model.startRecording(), 60s);
    ASSERT_EQ(started.kind, RecordingActionOutcome::Kind::ok) << log();
    const QString sessionID = model.recording().activeSessionIDText();

    QQuickWindow* setup = presentSetup(model);
    ASSERT_TRUE(setup);
    QQuickWindow& window = *setup;
    ASSERT_EQ(step(), 4);
    // The trial page shows the running recording, and offers to skip.
    ASSERT_TRUE(waitUntil([&] { return shows(window, "proofRecording") && shows(window, "skipButton"); }, 5s));
    QTest::keyClick(&window, Qt::Key_Escape);

    ASSERT_TRUE(waitUntil([&] { return model.onboarding().completed(); }, 30s)) << log();
    EXPECT_EQ(rig.defaults.integerValue(OnboardingState::stepKey), 4);
    EXPECT_TRUE(waitUntil([&] { return !window.isVisible(); }, 5s));
    EXPECT_TRUE(model.recording().hasActiveRecording());
    EXPECT_EQ(model.recording().activeSessionIDText(), sessionID);
    EXPECT_EQ(model.session().phase().kind(), SessionPhase::Kind::recording);
}

TEST_F(OnboardingView, SkippingDuringItsOwnTrialThrowsTheTrialAway)
{
    AppViewModel& model = signedInAt(4);
    playTone();
    QQuickWindow* setup = presentSetup(model);
    ASSERT_TRUE(setup);
    QQuickWindow& window = *setup;

    ASSERT_TRUE(waitUntil([&] { return shows(window, "proofIntro"); }, 5s));
    ASSERT_TRUE(clickItem(window, "proofStartButton"));
    ASSERT_TRUE(waitUntil([&] { return model.recording().hasActiveRecording() && shows(window, "skipButton"); }, 60s)) << log();
    ASSERT_TRUE(clickItem(window, "skipButton"));

    ASSERT_TRUE(waitUntil([&] { return model.onboarding().completed(); }, 60s)) << log();
    EXPECT_FALSE(model.recording().hasActiveRecording());
    EXPECT_FALSE(model.composerSessionID().has_value());
    EXPECT_FALSE(model.pendingNotesSessionID().has_value());
    EXPECT_EQ(rig.defaults.integerValue(OnboardingState::stepKey), 4);
}

// With a dictation template in the user's collection the trial makes a
// note, and the page shows it once the back-end has written it; leaving
// the page has the notes list select the trial next.
TEST_F(OnboardingView, ATrialWithTheDictationTemplateShowsItsNote)
{
    const QJsonObject dictation{{u"id"_s, u"t-diktat"_s},
                                {u"name"_s, u"Diktat"_s},
                                {u"slug"_s, u"dictation"_s},
                                {u"category"_s, u"dictation"_s},
                                {u"accepted_input_types"_s, QJsonArray{u"audio"_s}},
                                {u"is_favorite"_s, false},
                                {u"use_count"_s, 0}};
    backend().controlPost(u"/__lists"_s,
                          QJsonDocument(QJsonObject{{u"org"_s, u"org-local"_s}, {u"userTemplates"_s, QJsonArray{dictation}}}));
    AppViewModel& model = signedInAt(4);
    ASSERT_TRUE(waitUntil([&] { return !model.templatesStore().userTemplates().isEmpty(); }, 30s)) << log();
    playTone();
    QQuickWindow* setup = presentSetup(model);
    ASSERT_TRUE(setup);
    QQuickWindow& window = *setup;

    ASSERT_TRUE(waitUntil([&] { return shows(window, "proofIntro"); }, 5s));
    const int before = chunksReceived();
    ASSERT_TRUE(clickItem(window, "proofStartButton"));
    ASSERT_TRUE(waitUntil([&] { return model.recording().hasActiveRecording() && shows(window, "proofRecording"); }, 60s))
        << log();
    const QString sessionID = model.recording().activeSessionIDText();
    EXPECT_EQ(model.composerSessionID(), std::optional(sessionID));
    ASSERT_TRUE(waitUntil([&] { return chunksReceived() >= before + 2; }, 40s)) << log();
    ASSERT_TRUE(clickItem(window, "proofStopButton"));

    ASSERT_TRUE(waitUntil([&] { return shows(window, "proofResult") && shows(window, "proofNote"); }, 60s)) << log();
    EXPECT_EQ(pillLabel(window, "proofBadge"), u"Notatet er klart"_s);
    // The badge alone tells how the note is coming along.
    EXPECT_EQ(spinnersIn(window, "proofResult"), 0);
    // The note reads as the user's own notes do: rendered, selectable, the
    // citation markup gone.
    const QQuickItem* note = itemNamed(window, "proofNote")->findChild<QQuickItem*>(u"noteText"_s);
    ASSERT_TRUE(note);
    const QString noteHtml = note->property("text").toString();
    EXPECT_TRUE(noteHtml.contains(u"Hovedpunkter"_s) && noteHtml.contains(u"Prosjektet er i rute."_s)) << noteHtml.toStdString();
    EXPECT_FALSE(noteHtml.contains(u"data-seg"_s));
    EXPECT_TRUE(note->property("selectByMouse").toBool());
    EXPECT_FALSE(shows(window, "proofSlow"));
    shoot(window, u"onboarding-proof-note"_s);

    ASSERT_TRUE(waitUntil([&] { return model.session().phase().kind() == SessionPhase::Kind::ready; }, 30s)) << log();
    ASSERT_TRUE(clickItem(window, "primaryButton"));
    ASSERT_EQ(step(), 5);
    EXPECT_EQ(model.pendingNotesSessionID(), std::optional(sessionID));
    EXPECT_FALSE(model.composerSessionID().has_value());
}

// The tray panel of the ready phase warns while the sound server lacks a
// microphone, and the warning goes once a new look finds one.
TEST_F(OnboardingView, TheTrayPanelWarnsWhileTheMicrophoneIsMissing)
{
    AppViewModel& model = launch();
    signIn(model);
    const auto openPanel = [&] {
        auto panel = std::make_unique<TrayPanelWindow>(model);
        panel->showNear(QRect(600, 0, 24, 24));
        EXPECT_TRUE(QTest::qWaitForWindowExposed(panel->window()));
        return panel;
    };
    {
        std::unique_ptr<TrayPanelWindow> panel = openPanel();
        EXPECT_FALSE(shows(*panel->window(), "permissionsBanner"));
    }

    std::optional<test::WithoutMicrophone> noInput;
    noInput.emplace();
    model.permissions().refresh();
    std::unique_ptr<TrayPanelWindow> panel = openPanel();
    QQuickView& window = *panel->window();
    ASSERT_TRUE(waitUntil([&] { return shows(window, "idleSection") && shows(window, "permissionsBanner"); }, 5s));
    EXPECT_TRUE(shows(window, "bannerMicrophone"));
    EXPECT_FALSE(shows(window, "bannerScreen"));
    EXPECT_EQ(textOf(window, "bannerMicrophoneAction"), u"Sjekk på nytt"_s);
    EXPECT_EQ(test::writeViewShots(window, u"tray-permissions-banner"_s, {{u"panel"_s, window.size()}}, test::TextLayoutCheck::on).size(), 2);

    noInput.reset();
    window.requestActivate();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    ASSERT_TRUE(clickItem(window, "bannerMicrophoneAction"));
    EXPECT_TRUE(waitUntil([&] { return !shows(window, "permissionsBanner"); }, 5s));
}

} // namespace
} // namespace orvane
