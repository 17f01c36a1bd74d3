// The introduction's rules without a window: the remembered progress, the
// sound server's answer to what a recording needs (the test session's
// server, its virtual microphone taken away and an unreachable server),
// and the wording of the steps.
#include "Onboarding/MenuBarStepModel.h"
#include "Onboarding/OnboardingWindowModel.h"
#include "Onboarding/PermissionsStepModel.h"
#include "Onboarding/ProofStepModel.h"
#include "OrvaneAppCore/Application/OnboardingState.h"
#include "OrvaneClient/Config/OrvaneBrand.h"
#include "OrvaneClient/Presentation/OnboardingStep.h"
#include "OrvaneClient/Presentation/ProofPresentation.h"
#include "OrvaneDesktopPermissions/PermissionManager.h"
#include "OrvaneDesktopPermissions/PermissionWording.h"
#include "OrvaneDesktopPermissions/SystemScreenCaptureAPI.h"
#include "OrvanePlatform/UserDefaults.h"

#include "Orvane/Onboarding/WithoutMicrophone.h"

#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <array>

namespace orvane {
namespace {

using namespace Qt::StringLiterals;

// Every test gets its own fixture, hence its own directory and settings file. The order of the
// members matters: the path of the defaults comes from the directory, which must exist first and
// is removed last.
struct OnboardingStateTest : ::testing::Test {
    QTemporaryDir dir;
    UserDefaults defaults{dir.filePath(u"defaults.json"_s)};
};

TEST(OnboardingSteps, AScreenReaderHearsWhichStepsAreDoneAndWhichIsShown)
{
    struct Case {
        const char* state;
        const char* spoken;
    };
    const std::array cases{
        Case{"done", "2. Logg inn, fullført"},
        Case{"current", "2. Logg inn, gjeldende steg"},
        Case{"later", "2. Logg inn"},
    };
    // The text is built as number, full stop, title and then a suffix for the state. Step 2 with
    // "done" becomes "2. Logg inn, fullført", while "later" adds no suffix at all.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.state);
        EXPECT_EQ(OnboardingWindowModel::spokenStep(2, u"Logg inn"_s, QString::fromLatin1(c.state)), QString::fromUtf8(c.spoken));
    }
}

TEST_F(OnboardingStateTest, LoadsTheStoredStepAndStartsFromTheBeginningOutsideTheSteps)
{
    struct Case {
        const char* name;
        // An empty optional leaves the key out of the defaults altogether, which is a different
        // situation from storing 0 or false.
        std::optional<qint64> stored;
        std::optional<bool> completed;
        OnboardingStep step;
        bool isCompleted;
    };
    // The stored number is the step's value: 3 is preferences, and 6 already lies one past the
    // last step. Anything outside falls back to welcome. The cast in the last row must come before
    // the shift: 1 << 40 on a 32-bit int is undefined, while qint64 gives 1099511627776, more than
    // such an int can hold.
    const std::array cases{
        Case{"nothing stored", std::nullopt, std::nullopt, OnboardingStep::welcome, false},
        Case{"preferences, completed", 3, true, OnboardingStep::preferences, true},
        Case{"one past the last", 6, false, OnboardingStep::welcome, false},
        Case{"negative", -1, std::nullopt, OnboardingStep::welcome, false},
        Case{"far out", 1000, std::nullopt, OnboardingStep::welcome, false},
        Case{"beyond an int", qint64(1) << 40, std::nullopt, OnboardingStep::welcome, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The rows share one defaults object. Without the removal, the completed flag written by
        // "one past the last" would still be there for "negative", which is meant to run without
        // one.
        defaults.remove(OnboardingState::stepKey);
        defaults.remove(OnboardingState::completedKey);
        if (c.stored)
            defaults.setValue(OnboardingState::stepKey, *c.stored);
        if (c.completed)
            defaults.setValue(OnboardingState::completedKey, *c.completed);
        const OnboardingState state(defaults);
        EXPECT_EQ(state.currentStep(), c.step);
        EXPECT_EQ(state.completed(), c.isCompleted);
        EXPECT_FALSE(state.hasPresentedThisLaunch());
        // Reading adjusts nothing that is stored.
        EXPECT_EQ(defaults.integerValue(OnboardingState::stepKey), c.stored);
    }
}

TEST_F(OnboardingStateTest, WritesOnlyRealChangesAndFinishingKeepsTheStep)
{
    OnboardingState state(defaults);
    // Both spies are attached before the first setter runs, so their counts cover every change
    // made below.
    QSignalSpy stepChanges(&state, &OnboardingState::currentStepChanged);
    QSignalSpy writes(&defaults, &UserDefaults::changed);

    // These are the values that empty defaults already stand for, so setting them may neither
    // signal a change nor write to the file.
    state.setCurrentStep(OnboardingStep::welcome);
    state.setCompleted(false);
    EXPECT_EQ(stepChanges.size(), 0);
    EXPECT_EQ(writes.size(), 0);

    // Two different steps in a row give two signals, and the defaults hold the last one: 3 for
    // preferences.
    state.setCurrentStep(OnboardingStep::permissions);
    state.setCurrentStep(OnboardingStep::preferences);
    EXPECT_EQ(stepChanges.size(), 2);
    EXPECT_EQ(defaults.integerValue(OnboardingState::stepKey), 3);

    state.setCurrentStep(OnboardingStep::proof);
    // Completing leaves the stored step at 4, the proof step, instead of sending it back to the
    // beginning.
    state.setCompleted(true);
    EXPECT_EQ(defaults.integerValue(OnboardingState::stepKey), 4);
    EXPECT_EQ(defaults.boolValue(OnboardingState::completedKey), true);

    // A new run remembers both, and has not presented the window yet.
    state.setHasPresentedThisLaunch(true);
    // A second state over the same defaults stands in for the next launch. The step and the
    // completed flag come back from storage; the presented flag was set on the first object only
    // and must not reach this one.
    const OnboardingState next(defaults);
    EXPECT_EQ(next.currentStep(), OnboardingStep::proof);
    EXPECT_TRUE(next.completed());
    EXPECT_FALSE(next.hasPresentedThisLaunch());
}

TEST(OnboardingWindow, SignedInAndTrialRecordingFollowThePhase)
{
    struct Case {
        const char* name;
        SessionPhase phase;
        bool signedIn;
        bool trialActive;
    };
    // Being signed in covers ready and the three phases of a recording, and a trial counts as
    // active in those three alone. Ready is the row that tells the two questions apart. Finishing
    // still counts as active, although the recording itself has ended.
    const std::array cases{
        Case{"signed out", SessionPhase::signedOut(u"feil"_s), false, false},
        Case{"no access", SessionPhase::noAccess(u"nei"_s), false, false},
        Case{"picking", SessionPhase::orgPicking({}, {}), false, false},
        Case{"signing in", SessionPhase::signingIn(), false, false},
        Case{"ready", SessionPhase::ready({}, {}), true, false},
        Case{"starting", SessionPhase{SessionPhase::StartingRecording{}}, true, true},
        Case{"recording", SessionPhase::recording(u"s"_s, u"i"_s), true, true},
        Case{"finishing", SessionPhase{SessionPhase::Finishing{}}, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(OnboardingWindowModel::isSignedIn(c.phase), c.signedIn);
        EXPECT_EQ(OnboardingWindowModel::isTrialRecordingActive(c.phase), c.trialActive);
    }
}

// The sound server of the test session: "speakers" is the default output,
// "virtual_mic" the one input.
TEST(PermissionManager, GrantsWhatTheSoundServerOffersAndNamesWhatIsMissing)
{
    SystemScreenCaptureAPI screen;
    PermissionManager permissions(screen);
    EXPECT_EQ(permissions.microphone(), PermissionManager::Status::granted);
    EXPECT_EQ(permissions.screenRecording(), PermissionManager::Status::granted);
    EXPECT_TRUE(permissions.allGranted());
    EXPECT_FALSE(permissions.hasMissingPermission());

    // Attached after the first reading, so the counts start at 0 and show only what later looks
    // change.
    QSignalSpy microphoneChanges(&permissions, &PermissionManager::microphoneChanged);
    QSignalSpy screenChanges(&permissions, &PermissionManager::screenRecordingChanged);
    {
        // The input is gone only for this scope. Its end brings the microphone back, which the
        // request after the block depends on.
        test::WithoutMicrophone noInput;
        // Nothing changes until the manager looks again.
        EXPECT_EQ(permissions.microphone(), PermissionManager::Status::granted);
        permissions.refresh();
        EXPECT_EQ(permissions.microphone(), PermissionManager::Status::denied);
        EXPECT_EQ(permissions.microphoneProblem(), PermissionManager::Problem::noInput);
        EXPECT_EQ(permissions.screenRecording(), PermissionManager::Status::granted);
        EXPECT_TRUE(permissions.hasMissingPermission());
        EXPECT_EQ(microphoneChanges.size(), 1);
        EXPECT_EQ(screenChanges.size(), 0);
        // The second look finds the same state as the first, so the signal count has to stay at 1:
        // a signal stands for a change, not for a look.
        permissions.refresh();
        EXPECT_EQ(microphoneChanges.size(), 1);
    }
    // Asking for the microphone reads it again.
    permissions.requestMicrophone();
    EXPECT_EQ(permissions.microphone(), PermissionManager::Status::granted);
    EXPECT_EQ(permissions.microphoneProblem(), PermissionManager::Problem::none);
    // One signal for granted to denied, and one for denied back to granted.
    EXPECT_EQ(microphoneChanges.size(), 2);
}

TEST(PermissionManager, SaysSoWhenTheSoundServerCannotBeReached)
{
    SystemScreenCaptureAPI screen;
    // Keeps an unset variable apart from an empty one: qgetenv gives a null array only when the
    // variable is not set, and the restoring code below then unsets it instead of leaving an empty
    // value.
    const QByteArray server = qgetenv("PULSE_SERVER");
    qputenv("PULSE_SERVER", "unix:/nonexistent/orvane-no-sound-server");
    // Created while the variable points at a socket path that does not exist, and read without a
    // refresh, so the test also covers what a new manager reports by itself.
    PermissionManager permissions(screen);
    const PermissionManager::Status microphone = permissions.microphone();
    const PermissionManager::Problem microphoneProblem = permissions.microphoneProblem();
    const PermissionManager::Status screenStatus = permissions.screenRecording();
    const PermissionManager::Problem screenProblem = permissions.screenRecordingProblem();
    // The environment is shared by the whole process. The readings are therefore held in locals
    // and the variable is put back before anything is checked, so that later tests and the refresh
    // below reach the session's server again.
    if (server.isNull())
        qunsetenv("PULSE_SERVER");
    else
        qputenv("PULSE_SERVER", server);

    EXPECT_EQ(microphone, PermissionManager::Status::denied);
    EXPECT_EQ(microphoneProblem, PermissionManager::Problem::noSoundServer);
    EXPECT_EQ(screenStatus, PermissionManager::Status::denied);
    EXPECT_EQ(screenProblem, PermissionManager::Problem::noSoundServer);
    EXPECT_EQ(PermissionManager::text(microphone), u"denied"_s);

    // Back on the server, a look again finds both.
    permissions.refresh();
    // The same manager recovers: a failed connection is not remembered past the next look.
    EXPECT_TRUE(permissions.allGranted());
}

TEST(PermissionWording, TheStatusAndWhatToDoAboutIt)
{
    using Status = PermissionManager::Status;
    using Problem = PermissionManager::Problem;
    struct Case {
        Status status;
        Problem problem;
        const char* pill;
        const char* microphoneAction;
        const char* screenAction;
        bool microphoneHelp;
        bool screenHelp;
    };
    // The pill and the two actions follow the status alone, so the three denied rows agree on
    // them. Help follows the problem: no input concerns only the microphone, no output only the
    // screen recording, and an unreachable server both. Granted offers no action, which shows as
    // an empty text.
    const std::array cases{
        Case{Status::granted, Problem::none, "Gitt", "", "", false, false},
        Case{Status::notDetermined, Problem::none, "Mangler", "Gi tilgang", "Be om tilgang", false, false},
        Case{Status::denied, Problem::noInput, "Mangler", "Sjekk på nytt", "Sjekk på nytt", true, false},
        Case{Status::denied, Problem::noOutput, "Mangler", "Sjekk på nytt", "Sjekk på nytt", false, true},
        Case{Status::denied, Problem::noSoundServer, "Mangler", "Sjekk på nytt", "Sjekk på nytt", true, true},
    };
    for (const Case& c : cases) {
        // The problem's number is part of the trace because three rows share the status "denied"
        // and could not be told apart by its text.
        SCOPED_TRACE(PermissionManager::text(c.status).toStdString() + " " + std::to_string(int(c.problem)));
        EXPECT_EQ(PermissionsStepModel::badge(c.status).label, QString::fromUtf8(c.pill));
        EXPECT_EQ(PermissionsStepModel::badge(c.status).kind,
                  c.status == Status::granted ? StatusKind::done : StatusKind::waiting);
        EXPECT_EQ(PermissionWording::microphoneAction(c.status), QString::fromUtf8(c.microphoneAction));
        EXPECT_EQ(PermissionWording::screenAction(c.status), QString::fromUtf8(c.screenAction));
        // Compares only whether there is a help text, not how it reads, so the wording can change
        // without touching the table.
        EXPECT_EQ(!PermissionWording::microphoneHelp(c.problem).isEmpty(), c.microphoneHelp);
        EXPECT_EQ(!PermissionWording::screenHelp(c.problem).isEmpty(), c.screenHelp);
    }
    EXPECT_TRUE(PermissionWording::screenHelp(Problem::noOutput).contains(OrvaneBrand::displayName()));
}

TEST(MenuBarStep, NamesTheCornerOfTheTrayIconOrSaysThereIsNoTray)
{
    const QRect screen(0, 0, 1920, 1080);
    struct Case {
        QRect icon;
        const char* corner;
    };
    // The halves of the screen meet at x 960 and y 540. An icon at x 1880, y 4 is in the right
    // half and the upper half, hence "oppe til høyre"; y 1050 makes it "nede". The empty rectangle
    // lies at 0, 0, which by position alone would be the upper left, so the answer for it is a
    // fallback of its own.
    const std::array cases{
        Case{QRect(1880, 4, 24, 24), "oppe til høyre ↗"},
        Case{QRect(10, 4, 24, 24), "oppe til venstre ↖"},
        Case{QRect(1880, 1050, 24, 24), "nede til høyre ↘"},
        Case{QRect(10, 1050, 24, 24), "nede til venstre ↙"},
        // A tray that gives no geometry.
        Case{QRect(), "oppe til høyre ↗"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.corner);
        EXPECT_EQ(MenuBarStepModel::corner({c.icon, screen}), QString::fromUtf8(c.corner));
    }

    const QString name = OrvaneBrand::displayName();
    // The model gets its tray place from a function. This one refers to the local screen
    // rectangle, which therefore has to outlive the model.
    MenuBarStepModel withTray([&] { return std::optional(MenuBarStepModel::TrayPlace{QRect(1880, 4, 24, 24), screen}); });
    EXPECT_TRUE(withTray.trayAvailable());
    EXPECT_EQ(withTray.title(), name + u" bor i panelet"_s);
    EXPECT_TRUE(withTray.explanation().startsWith(u"Se etter "_s + name + u"-ikonet oppe til høyre ↗"_s));
    EXPECT_TRUE(withTray.explanation().contains(u"<b>ikke</b>"_s));
    // The explanation carries markup for display, such as the bold "ikke". The spoken version has
    // to say the same without tags, since a screen reader would be given them as text.
    EXPECT_TRUE(withTray.spokenExplanation().contains(u"avslutter du ikke appen"_s));
    EXPECT_FALSE(withTray.spokenExplanation().contains(u'<'));

    // An empty optional means there is no tray at all. That differs from a tray place with an
    // empty rectangle, where a tray exists but its position is unknown.
    MenuBarStepModel withoutTray([] { return std::optional<MenuBarStepModel::TrayPlace>(); });
    EXPECT_FALSE(withoutTray.trayAvailable());
    EXPECT_TRUE(withoutTray.explanation().contains(u"ikke noe systemstatusfelt"_s));
    EXPECT_TRUE(withoutTray.explanation().contains(u"Hovedvinduet er veien inn"_s));
    // What happens once the window is closed: the program runs on and a
    // start from the menu brings the window back.
    EXPECT_TRUE(withoutTray.explanation().contains(u"start "_s + name + u" igjen fra programmenyen"_s));
    EXPECT_FALSE(withoutTray.explanation().contains(u"ikonet oppe"_s));
}

// The setup speaks of what this desktop has: the panel and its system tray,
// the notes list; not of a menu bar, a Dock icon or an inbox, and it spells
// the panel one way.
TEST(SetupWords, NameThePanelAndTheNotesListNotTheMenuBarOrAnInbox)
{
    const QRect screen(0, 0, 1920, 1080);
    // Gathers the texts first and checks them in one loop. A new text of the setup is covered once
    // it is added to this list.
    QStringList texts;
    for (OnboardingStep step : allOnboardingSteps)
        texts << OnboardingSteps::title(step);
    texts << MenuBarStepModel::title(true) << MenuBarStepModel::title(false)
          << MenuBarStepModel::explanation(MenuBarStepModel::TrayPlace{QRect(1880, 4, 24, 24), screen})
          << MenuBarStepModel::explanation(std::nullopt) << MenuBarStepModel::pinHint();
    // One note of each kind, as the badge's label depends on the state. The failed one carries no
    // message.
    for (const ProofNoteState& note : {ProofNoteState::none(), ProofNoteState::working(), ProofNoteState::ready(u"# Notat"_s),
                                       ProofNoteState::failed(std::nullopt)})
        texts << ProofPresentation::badge(note).label;
    texts << ProofStepModel::failureFallback() << ProofStepModel::slowSentence();
    for (const QString& text : std::as_const(texts)) {
        SCOPED_TRACE(text.toStdString());
        // Matches parts of words and ignores case: "menylinj" also catches "Menylinje" and
        // "menylinjen". The same goes for "Dock", so a longer word containing it would fail as
        // well.
        for (const char* macWord : {"menylinj", "menybar", "Dock", "Innboks"})
            EXPECT_FALSE(text.contains(QString::fromUtf8(macWord), Qt::CaseInsensitive)) << macWord;
    }
    EXPECT_EQ(OnboardingSteps::title(OnboardingStep::menuBar), u"Panelet"_s);
    // The explanation speaks of the panel even when the tray gives no geometry for the icon.
    EXPECT_TRUE(
        MenuBarStepModel::explanation(MenuBarStepModel::TrayPlace{QRect(), screen}).contains(u"blir liggende i panelet"_s));
    EXPECT_EQ(ProofPresentation::badge(ProofNoteState::none()).label, u"Opptaket ligger i Notater"_s);
}

TEST(ProofStep, TheTrialUsesTheDictationTemplateOnlyWhenItNeedsNoFields)
{
    // Builds a template with just the properties that the choice looks at. An empty optional for
    // the slug or the category means that the template has none.
    const auto made = [](const char* id, std::optional<QString> slug, std::optional<QString> category, bool requiredField) {
        UserTemplate t;
        t.id = QString::fromUtf8(id);
        t.slug = std::move(slug);
        t.category = std::move(category);
        if (requiredField) {
            // Only the label is set. The last row counts on a field made this way being one that
            // must be filled in, so a changed default in SchemaField would alter what that row
            // tests.
            SchemaField field;
            field.label = u"Pasient"_s;
            t.inputSchema = QList<SchemaFieldEntry>{{u"patient"_s, field}};
        }
        return t;
    };
    struct Case {
        const char* name;
        QList<UserTemplate> templates;
        std::optional<QString> chosen;
    };
    // In "by slug before category" the category match comes first in the list, yet "s" is chosen:
    // a slug match wins over a category match whatever the order. Upper and lower case do not
    // matter, as "DICTATION" and "Dictation" show. In the last row the slug fits, but the required
    // field rules the template out and nothing is chosen.
    const std::array cases{
        Case{"no templates", {}, std::nullopt},
        Case{"by slug before category",
             {made("c", std::nullopt, u"Dictation"_s, false), made("s", u"DICTATION"_s, {}, false)},
             u"s"_s},
        Case{"by category",
             {made("m", u"meeting"_s, u"meeting"_s, false), made("c", std::nullopt, u"dictation"_s, false)},
             u"c"_s},
        Case{"a required field to fill", {made("s", u"dictation"_s, {}, true)}, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::optional<UserTemplate> trial = ProofStepModel::trialTemplate(c.templates);
        // Compares optionals, so choosing nothing where an id is expected, or the reverse, fails
        // the check without reading an empty value.
        EXPECT_EQ(trial ? std::optional(trial->id) : std::nullopt, c.chosen);
    }
}

} // namespace
} // namespace orvane
