/*
 * Checks the onboarding steps and the trial note within them. The first test walks the steps in
 * order and ties each to its raw value, texts and rules for continuing and skipping. The others
 * follow the trial: whether a template was used and the fetched note, if any, give a note state
 * and a flag that says whether the step is settled, and the note state then gives a badge.
 */
#include "OrvaneClient/Presentation/OnboardingGating.h"
#include "OrvaneClient/Presentation/ProofPresentation.h"
#include "OrvaneClient/Wire/NoteContent.h"

#include <gtest/gtest.h>

#include <array>

using namespace orvane;
using namespace Qt::StringLiterals;

namespace {

TEST(OnboardingStep, StepsInOrderWithTheirTitlesButtonsAndGates)
{
    struct Case {
        OnboardingStep step;
        int rawValue;
        QString title;
        QString button;
        // canContinue without sign-in; canSkip without and with a recording in flight
        bool continuesSignedOut;
        bool skips;
        bool skipsWhileRecording;
    };
    // Sign-in is the only step that holds back a user who is not signed in. Permissions and
    // preferences can be skipped at any time, but proof only while a recording is in flight.
    const std::array cases{
        Case{OnboardingStep::welcome, 0, u"Velkommen"_s, u"Kom i gang"_s, true, false, false},
        Case{OnboardingStep::signIn, 1, u"Logg inn"_s, u"Fortsett"_s, false, false, false},
        Case{OnboardingStep::permissions, 2, u"Tillatelser"_s, u"Fortsett"_s, true, true, true},
        Case{OnboardingStep::preferences, 3, u"Tilpass"_s, u"Fortsett"_s, true, true, true},
        Case{OnboardingStep::proof, 4, u"Prøv det"_s, u"Fortsett"_s, true, false, true},
        Case{OnboardingStep::menuBar, 5, u"Panelet"_s, u"Ferdig"_s, true, false, false},
    };
    // Guards the shared index in the loop, and fails when a step is added to the list without a
    // row here.
    ASSERT_EQ(cases.size(), allOnboardingSteps.size());
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.title.toStdString());
        EXPECT_EQ(allOnboardingSteps[i], c.step);
        EXPECT_EQ(OnboardingSteps::rawValue(c.step), c.rawValue);
        // Reading the number back must give the same step, so the two conversions have to change
        // together.
        EXPECT_EQ(OnboardingSteps::fromRawValue(c.rawValue), c.step);
        EXPECT_EQ(OnboardingSteps::title(c.step), c.title);
        EXPECT_EQ(OnboardingGating::continueLabel(c.step), c.button);
        EXPECT_EQ(OnboardingGating::canContinue(c.step, false), c.continuesSignedOut);
        // Once the user is signed in, no step blocks continuing.
        EXPECT_TRUE(OnboardingGating::canContinue(c.step, true));
        EXPECT_EQ(OnboardingGating::canSkip(c.step, false), c.skips);
        EXPECT_EQ(OnboardingGating::canSkip(c.step, true), c.skipsWhileRecording);
    }
    // The numbers just outside 0 to 5 give no step instead of the nearest one.
    EXPECT_EQ(OnboardingSteps::fromRawValue(6), std::nullopt);
    EXPECT_EQ(OnboardingSteps::fromRawValue(-1), std::nullopt);
}

// Takes a status value directly, with no parsing from text. The unnamed namespace keeps this
// helper apart from one of the same name in another test.
NoteContent note(NoteStatus status, QString markdown, std::optional<QString> aiError = std::nullopt, qint64 retries = 0)
{
    NoteContent content;
    content.id = u"n"_s;
    content.status = status;
    content.markdown = std::move(markdown);
    content.aiError = std::move(aiError);
    content.retryCount = retries;
    return content;
}

TEST(ProofPresentation, TheTrialStepWaitsForItsNoteAndSettlesWhenItEnds)
{
    struct Case {
        const char* name;
        bool usedTemplate;
        std::optional<NoteContent> content;
        ProofState state;
    };
    // The flag in each expected state tells whether the step has settled. Without a template there
    // is no note to wait for, so it settles at once and a finished note is ignored. With one, only
    // a ready or failed note settles it. A finalized note of blanks alone still counts as working,
    // unlike in NoteDetailState, where it is empty. Failure messages are trimmed, but the markdown
    // keeps its line break.
    const std::array cases{
        Case{"no template, finished note ignored",
             false,
             note(NoteStatus::finalized, u"# Notat"_s),
             {ProofNoteState::none(), true}},
        Case{"nothing fetched yet", true, std::nullopt, {ProofNoteState::working(), false}},
        Case{"finished", true, note(NoteStatus::draft, u"# Notat\n"_s), {ProofNoteState::ready(u"# Notat\n"_s), true}},
        Case{"failed with a message",
             true,
             note(NoteStatus::failed, QString(), u" Tidsavbrudd \n"_s),
             {ProofNoteState::failed(u"Tidsavbrudd"_s), true}},
        Case{"failed without one", true, note(NoteStatus::failed, QString()), {ProofNoteState::failed(std::nullopt), true}},
        Case{
            "queued for a retry", true, note(NoteStatus::queued, QString(), std::nullopt, 1), {ProofNoteState::working(), false}},
        Case{"generating", true, note(NoteStatus::generating, QString()), {ProofNoteState::working(), false}},
        Case{"finished but empty", true, note(NoteStatus::finalized, u" \n"_s), {ProofNoteState::working(), false}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ProofPresentation::state(c.usedTemplate, c.content), c.state);
    }
}

TEST(ProofPresentation, BadgeOfEachNoteState)
{
    struct Case {
        ProofNoteState note;
        StatusBadge badge;
    };
    // The failure text does not reach the badge, so both failed rows expect the same one. Having
    // no note is a success here: it gets the same symbol and kind as a ready note and differs only
    // in its label.
    const std::array cases{
        Case{ProofNoteState::ready(u"x"_s), {u"checkmark.circle"_s, StatusKind::done, u"Notatet er klart"_s}},
        Case{ProofNoteState::failed(u"Feil"_s), {u"exclamationmark.triangle"_s, StatusKind::failed, u"Notatet feilet"_s}},
        Case{ProofNoteState::failed(std::nullopt), {u"exclamationmark.triangle"_s, StatusKind::failed, u"Notatet feilet"_s}},
        Case{ProofNoteState::working(), {QString(), StatusKind::inProgress, u"Lager notat \u2026"_s}},
        Case{ProofNoteState::none(), {u"checkmark.circle"_s, StatusKind::done, u"Opptaket ligger i Notater"_s}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.badge.label.toStdString());
        EXPECT_EQ(ProofPresentation::badge(c.note), c.badge);
    }
    EXPECT_EQ(ProofNoteState::failed(std::nullopt), ProofNoteState::failed(std::nullopt));
    // A missing message is a value of its own in the comparison and is not equal to a given one.
    EXPECT_NE(ProofNoteState::failed(u"a"_s), ProofNoteState::failed(std::nullopt));
}

} // namespace
