/*
 * Table-driven checks of view decisions: which recording bar to show, what a click on a history
 * row does, and which settings tab opens. For the bar, the session phase is first reduced to a
 * simpler banner phase, which then joins the session ids, the finished state and the current
 * selection in one decision. Those tests are split by phase, so each varies the inputs that matter
 * there and holds the rest fixed. The tab tests go from raw values through stored text to a real
 * defaults file in a temporary directory.
 */
#include "OrvaneDesktopAppCore/NotesHistoryRowAction.h"
#include "OrvaneDesktopAppCore/RecordingBannerRule.h"
#include "OrvaneDesktopAppCore/SettingsTab.h"

#include "OrvanePlatform/UserDefaults.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <array>

using namespace orvane;

namespace {
using Phase = RecordingBannerRule::Phase;
using Bar = RecordingBannerRule::Bar;
using State = PresentationState;

// The two ids must differ from each other, and this one needs lowercase letters: the row on exact
// comparison uppercases it and relies on getting a different string.
const QString recordingID = QStringLiteral("3f2c9a10-rec");
const QString finishedID = QStringLiteral("8b41d7e2-done");
} // namespace

// Five session phases collapse into idle, from signed out to ready, because none of them has a
// recording under way. Starting, recording and finishing stay apart, and those are the phases the
// bar rule treats as live.
TEST(RecordingBannerRule, TheBannerPhaseComesFromTheSessionPhase)
{
    struct Case {
        SessionPhase phase;
        Phase banner;
    };
    const std::array cases{
        Case{SessionPhase::signedOut(), Phase::idle},
        Case{SessionPhase::signingIn(), Phase::idle},
        Case{SessionPhase::noAccess(QStringLiteral("x")), Phase::idle},
        Case{SessionPhase::orgPicking({}, {}), Phase::idle},
        Case{SessionPhase::ready({}, {}), Phase::idle},
        Case{SessionPhase::startingRecording(), Phase::starting},
        Case{SessionPhase::recording(QStringLiteral("s"), QStringLiteral("i")), Phase::recording},
        Case{SessionPhase::finishing(), Phase::finishing},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.phase.kind()));
        EXPECT_EQ(recordingPhaseKind(c.phase), c.banner);
    }
}

// In a live phase the bar is hidden only when three things hold together: the notes section is
// shown, a recording session id exists, and the selected id equals it. Each visible row breaks one
// of these, so loosening a single condition makes a row fail.
TEST(RecordingBannerRule, ALiveRecordingShowsItsBannerUnlessTheNotesSectionShowsItsSession)
{
    struct Case {
        const char* name;
        Phase phase;
        std::optional<QString> recordingSession;
        bool notesSection;
        // The selection can stay set while the notes section is not shown, as in the second row. A
        // matching id alone must therefore not hide the bar.
        std::optional<QString> selected;
        Bar bar;
    };
    const std::array cases{
        Case{"recording, its session selected", Phase::recording, recordingID, true, recordingID, Bar::hidden()},
        Case{"recording, notes section not shown", Phase::recording, recordingID, false, recordingID, Bar::live()},
        Case{"recording, another session selected", Phase::recording, recordingID, true, finishedID, Bar::live()},
        Case{"recording, nothing selected", Phase::recording, recordingID, true, std::nullopt, Bar::live()},
        Case{"finishing, its session selected", Phase::finishing, recordingID, true, recordingID, Bar::hidden()},
        // No recording session id yet: whatever the notes section shows.
        Case{"starting, any session selected", Phase::starting, std::nullopt, true, recordingID, Bar::live()},
        // Ids compare exactly.
        Case{"recording, id differing in case", Phase::recording, recordingID, true, recordingID.toUpper(), Bar::live()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A finished state and id left from an earlier recording do not matter while live.
        EXPECT_EQ(
            RecordingBannerRule::bar(c.phase, State::generating, c.recordingSession, finishedID, c.notesSection, c.selected),
            c.bar);
    }
}

// Walks the finished states with the session phase back at idle. States that still have work or a
// choice ahead keep the bar, while ready, the failures and the other end states remove it. No
// finished state at all also means no bar.
TEST(RecordingBannerRule, AfterAStopTheBannerFollowsTheFinishedSessionUntilItSettles)
{
    struct Case {
        std::optional<State> finished;
        Bar bar;
    };
    const std::array cases{
        Case{std::nullopt, Bar::hidden()},
        // The stopped audio is still being saved.
        Case{State::recording, Bar::postStop(PostStopWord::settling())},
        Case{State::paused, Bar::postStop(PostStopWord::settling())},
        Case{State::transcribing, Bar::postStop(PostStopWord::forState(State::transcribing))},
        Case{State::chooseTemplate, Bar::postStop(PostStopWord::forState(State::chooseTemplate))},
        Case{State::needsDetails, Bar::postStop(PostStopWord::forState(State::needsDetails))},
        Case{State::generating, Bar::postStop(PostStopWord::forState(State::generating))},
        Case{State::readyToGenerate, Bar::postStop(PostStopWord::forState(State::readyToGenerate))},
        Case{State::ready, Bar::hidden()},
        Case{State::captureFailed, Bar::hidden()},
        Case{State::transcriptionFailed, Bar::hidden()},
        Case{State::noteFailed, Bar::hidden()},
        Case{State::cancelled, Bar::hidden()},
        Case{State::audioDeleted, Bar::hidden()},
        Case{State::empty, Bar::hidden()},
    };
    for (const Case& c : cases) {
        // The value -1 marks the row without a finished state, since there is no enum value to
        // print for it.
        SCOPED_TRACE(c.finished ? int(*c.finished) : -1);
        // The selected session is deliberately not the finished one. With the notes section shown,
        // a match would hide the bar for a different reason, and the rows that expect hidden would
        // no longer prove that the state decides.
        EXPECT_EQ(RecordingBannerRule::bar(Phase::idle, c.finished, std::nullopt, finishedID, true, recordingID), c.bar);
    }
    // Guards the table itself: if two post-stop bars compared equal whatever their word, the rows
    // above would pass with a wrong word in the bar.
    EXPECT_NE(Bar::postStop(PostStopWord::settling()), Bar::postStop(PostStopWord::forState(State::generating)));
}

// The counterpart of the live rule, now matched against the finished session's id. The recording
// session is passed as empty throughout, so only the finished id can cause the bar to hide.
TEST(RecordingBannerRule, AfterAStopTheBannerHidesWhileTheNotesSectionShowsTheFinishedSession)
{
    struct Case {
        const char* name;
        std::optional<QString> finishedSession;
        bool notesSection;
        std::optional<QString> selected;
        Bar bar;
    };
    // Transcribing is a state that shows a bar by itself, so a hidden result in the table can come
    // only from the selection.
    const Bar transcribing = Bar::postStop(PostStopWord::forState(State::transcribing));
    const std::array cases{
        Case{"finished session selected", finishedID, true, finishedID, Bar::hidden()},
        Case{"notes section not shown", finishedID, false, finishedID, transcribing},
        Case{"another session selected", finishedID, true, recordingID, transcribing},
        Case{"nothing selected", finishedID, true, std::nullopt, transcribing},
        Case{"no finished session id", std::nullopt, true, finishedID, transcribing},
    };
    // In the last row there is no finished id to match, so the bar stays even though a session is
    // selected in the notes section.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(RecordingBannerRule::bar(Phase::idle, State::transcribing, std::nullopt, c.finishedSession, c.notesSection,
                                           c.selected),
                  c.bar);
    }
}

// Tests for equality with two, not for two or more: a third or fourth click falls back to select,
// so fast repeated clicking does not ask for the window again on each further click. Zero clicks
// also count as select.
TEST(NotesHistoryRowAction, ExactlyTwoClicksOpenTheSessionInItsOwnWindow)
{
    const QString session = QStringLiteral("session-1");
    for (const int clicks : {0, 1, 2, 3, 4}) {
        SCOPED_TRACE(clicks);
        const auto kind = clicks == 2 ? NotesHistoryRowAction::Kind::openDocument : NotesHistoryRowAction::Kind::select;
        EXPECT_EQ(NotesHistoryRowAction::dispatch(clicks, session), (NotesHistoryRowAction{kind, session}));
    }
    // Shows that the session id takes part in the comparison. Without this, the loop above could
    // pass for an action that carries the wrong session.
    EXPECT_NE(NotesHistoryRowAction::dispatch(1, session), NotesHistoryRowAction::dispatch(1, QStringLiteral("other")));
}

// Fixes the tab order as well as the texts, since row i is compared with entry i of
// allSettingsTabs. The raw values are what gets stored, while the Norwegian titles are only shown,
// so a title can be reworded without touching saved selections.
TEST(SettingsTab, EachTabHasItsRawValueTitleAndSymbolInOrder)
{
    struct Case {
        SettingsTab tab;
        const char* raw;
        const char* title;
        const char* symbol;
    };
    const std::array cases{
        Case{SettingsTab::general, "general", "Generelt", "gearshape"},
        Case{SettingsTab::account, "account", "Konto", "person.crop.circle"},
        Case{SettingsTab::recording, "recording", "Opptak", "record.circle"},
        Case{SettingsTab::storage, "storage", "Lagring", "folder"},
        Case{SettingsTab::diagnostics, "diagnostics", "Feilsøking", "stethoscope"},
    };
    // Asserted instead of expected because the loop indexes both lists by the same i: if they
    // differed in length, going on could read past the end. It also fails when a tab is added
    // without a row here.
    ASSERT_EQ(allSettingsTabs.size(), cases.size());
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.raw);
        EXPECT_EQ(allSettingsTabs[i], c.tab);
        EXPECT_EQ(rawValue(c.tab), QString::fromUtf8(c.raw));
        EXPECT_EQ(title(c.tab), QString::fromUtf8(c.title));
        EXPECT_EQ(systemImage(c.tab), QString::fromUtf8(c.symbol));
        // Closes the round trip: the raw text produced by a tab must lead back to that same tab.
        EXPECT_EQ(settingsTabFromRawValue(QString::fromUtf8(c.raw)), c.tab);
    }
    // The key is compared as a literal because it names the entry in saved defaults. Under another
    // key a selection stored earlier would no longer be found.
    EXPECT_EQ(settingsTabPersistenceKey(), QStringLiteral("settingsWindow.selectedTab"));
}

// Compares the strict parser with the lenient reader used for saved text. Neither trims nor
// ignores case, so a capital S or a trailing space is no match; the parser then returns nothing,
// while the reader falls back to the general tab.
TEST(SettingsTab, AStoredTextSelectsItsTabOnlyWhenItIsExactlyARawValue)
{
    struct Case {
        std::optional<QString> stored;
        std::optional<SettingsTab> exact;
        SettingsTab selected;
    };
    const std::array cases{
        Case{QStringLiteral("storage"), SettingsTab::storage, SettingsTab::storage},
        Case{QStringLiteral("diagnostics"), SettingsTab::diagnostics, SettingsTab::diagnostics},
        Case{QStringLiteral("Storage"), std::nullopt, SettingsTab::general},
        Case{QStringLiteral("storage "), std::nullopt, SettingsTab::general},
        Case{QString(), std::nullopt, SettingsTab::general},
        Case{std::nullopt, std::nullopt, SettingsTab::general},
    };
    for (const Case& c : cases) {
        // Converted to a standard string so that the trace can print it. The placeholder keeps a
        // missing value distinguishable from an empty one in the output.
        SCOPED_TRACE(c.stored.value_or(QStringLiteral("<none>")).toStdString());
        // The strict parser takes a text, not an optional, so the row without a stored value can
        // be checked only through the reader below.
        if (c.stored) {
            EXPECT_EQ(settingsTabFromRawValue(*c.stored), c.exact);
        }
        EXPECT_EQ(settingsTabFromPersistedRawValue(c.stored), c.selected);
    }
}

// Runs the selection through a real defaults file: read the default, store a tab, then read it
// back through a second object.
TEST(SettingsTab, TheSelectedTabSurvivesARestartOfTheUserDefaults)
{
    // Declared first so that it is destroyed last: the directory and its contents are removed only
    // after both defaults objects are gone.
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString file = dir.filePath(QStringLiteral("defaults.json"));
    {
        // Lives in a scope of its own, so it is destroyed before the file is opened again and the
        // later reads cannot be answered by this object. The first read finds nothing stored in
        // the new directory and gives the general tab.
        UserDefaults defaults(file);
        EXPECT_EQ(settingsTabFromPersistedRawValue(defaults.stringValue(settingsTabPersistenceKey())), SettingsTab::general);
        defaults.setValue(settingsTabPersistenceKey(), rawValue(SettingsTab::recording));
    }
    UserDefaults reopened(file);
    // The stored text is checked before the tab made from it. If only the tab check failed, the
    // fault would be in turning text into a tab and not in saving it.
    EXPECT_EQ(reopened.stringValue(settingsTabPersistenceKey()), QStringLiteral("recording"));
    EXPECT_EQ(settingsTabFromPersistedRawValue(reopened.stringValue(settingsTabPersistenceKey())), SettingsTab::recording);
}
