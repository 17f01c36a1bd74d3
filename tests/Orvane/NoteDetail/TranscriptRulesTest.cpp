/*
 * Checks the transcript view, the inspector around it and the sources view without opening a
 * window. The view's tests feed it a few fixed segments, read its rows back through the model's
 * roles and watch the scroll signal, with a manual clock for the citation flash. Searches answer
 * later, so those tests wait until searching() is false before they look at matches. The peer
 * tests plant sessions in a test server, let a pane load them and check what the inspector or the
 * sources view makes of the pane's state.
 */
#include "NoteDetail/NoteDetailPane.h"
#include "NoteDetail/SourcesView.h"
#include "NoteDetail/TranscriptHighlight.h"
#include "NoteDetail/TranscriptInspector.h"
#include "NoteDetail/TranscriptView.h"

#include "TranscriptRig.h"

#include "OrvaneClient/Transcript/TranscriptSearch.h"
#include "OrvanePlatform/ManualClock.h"

#include <QAbstractItemModelTester>
#include <QNetworkAccessManager>
#include <QQuickItem>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <array>
#include <functional>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace orvane {
namespace {

using test::waitUntil;

// A segment lasts one second from its start, whatever its text.
TranscriptSegment segment(const QString& id, qint64 startMs, std::optional<QString> speaker, const QString& text)
{
    return TranscriptSegment{id, text, startMs, startMs + 1000, std::move(speaker)};
}

// For the query "ærlig", a, c and d match in three ways of writing it, c twice over, and b not at
// all. Rows 0, 2 and 3 in the tests below are these three.
QList<TranscriptSegment> ærligSegments()
{
    return {segment(u"a"_s, 0, u"spk_0"_s, u"Det var en ærlig sak."_s), segment(u"b"_s, 1000, u"spk_0"_s, u"Ingenting her."_s),
            segment(u"c"_s, 2000, u"spk_1"_s, u"Ærlig talt, ærlig."_s), segment(u"d"_s, 3000, u"spk_1"_s, u"ÆRLIG nok."_s)};
}

// The view's list with its row tester; the list stands in for the view's
// scrolling list (no window, so no wheel monitor).
struct ShownTranscript {
    // The list is announced last, when clock and segments are in place, because a scroll target
    // waits for the list to appear.
    ShownTranscript()
    {
        view.setClock(clock);
        view.setSegments(ærligSegments());
        view.contentAppeared(&list);
    }

    // The order of the members matters: the clock outlives the view that is given it, and the
    // tester and the spy are built from a view that already exists.
    ManualClock clock;
    TranscriptView view;
    QAbstractItemModelTester tester{view.rows(), QAbstractItemModelTester::FailureReportingMode::Fatal};
    QQuickItem list;
    // The spy is listening before the constructor's body runs, so a scroll caused by the setup
    // would be counted too.
    QSignalSpy scrolls{&view, &TranscriptView::scrollRequested};
};

// Reads a cell as the list's delegate would, by role name. The name must be one the model has:
// key() gives 0 for an unknown name, and that is Qt's display role, not an error. The cast is
// there because rows() is not const.
QVariant role(const TranscriptView& view, int row, const char* name)
{
    const StoreListModelBase& model = *const_cast<TranscriptView&>(view).rows();
    return model.data(model.index(row), model.roleNames().key(name));
}

TEST(TranscriptViewSearch, FindsEveryCaseOfTheQueryCountsSegmentsOnceAndStepsRoundTheMatches)
{
    ShownTranscript shown;
    TranscriptView& view = shown.view;
    view.setSearchQuery(u"Ærlig"_s);
    // The matches come from another thread, so they are read once the search has settled.
    ASSERT_TRUE(waitUntil([&] { return !view.searching(); }));
    EXPECT_EQ(view.matches(), (QStringList{u"a"_s, u"c"_s, u"d"_s}));
    EXPECT_EQ(view.counterText(), u"1 av 3"_s);
    EXPECT_EQ(view.currentMatchID(), u"a"_s);
    EXPECT_TRUE(role(view, 0, "isCurrentMatch").toBool());
    // Typing never scrolls.
    EXPECT_EQ(shown.scrolls.count(), 0);

    struct Step {
        int by;
        const char* counter;
        int row;
    };
    // The matches sit in rows 0, 2 and 3. Two steps forward reach the last, a third goes round to
    // the first, and one step back from there lands on the last again.
    for (const Step& step : std::array<Step, 4>{{{1, "2 av 3", 2}, {1, "3 av 3", 3}, {1, "1 av 3", 0}, {-1, "3 av 3", 3}}}) {
        SCOPED_TRACE(step.counter);
        view.stepMatch(step.by);
        EXPECT_EQ(view.counterText(), QString::fromUtf8(step.counter));
        ASSERT_FALSE(shown.scrolls.isEmpty());
        // Taking the signal off the spy leaves it empty for the next step, so that step has to
        // cause a scroll of its own.
        EXPECT_EQ(shown.scrolls.takeLast().at(0).toInt(), step.row);
        EXPECT_TRUE(role(view, step.row, "isCurrentMatch").toBool());
    }

    // The list shrinks below the focus: the last match is current, and the
    // kept position steps on modulo the new count.
    view.setSegments(ærligSegments().mid(0, 3));
    // The focus was at index 2 of three matches and two are left, so the last one is shown as
    // current while the index itself stays 2.
    EXPECT_EQ(view.counterText(), u"2 av 2"_s);
    // The step counts from the kept index: (2 + 1) % 2 = 1, which is the second match again. The
    // step after gives (1 + 1) % 2 = 0, the first.
    view.stepMatch(1);
    EXPECT_EQ(view.counterText(), u"2 av 2"_s);
    view.stepMatch(1);
    EXPECT_EQ(view.counterText(), u"1 av 2"_s);

    // A new query starts at the first match again; blanks match nothing but
    // still show the counter.
    view.setSearchQuery(u" \n talt "_s);
    ASSERT_TRUE(waitUntil([&] { return !view.searching(); }));
    EXPECT_EQ(view.counterText(), u"1 av 1"_s);
    view.setSearchQuery(u"   "_s);
    // Read without waiting: a blank query has its answer at once.
    EXPECT_EQ(view.counterText(), u"0 av 0"_s);
    EXPECT_TRUE(view.showsSearchNavigation());
    EXPECT_FALSE(view.canStepMatches());
    EXPECT_TRUE(role(view, 0, "highlights").value<QList<int>>().isEmpty());
    // With no matches there is no count to take the index modulo of, so a step must leave it at 0.
    view.stepMatch(1);
    EXPECT_EQ(view.searchFocusIndex(), 0);
    // An emptied field hides the counter, unlike a field of blanks.
    view.setSearchQuery(QString());
    EXPECT_FALSE(view.showsSearchNavigation());
}

// Matches are found off the main thread: whatever comes after a query, more
// typing or other segments, the matches shown are those of the last query
// in the segments shown, never a late answer to an earlier one.
TEST(TranscriptViewSearch, OnlyTheLastQueryOnTheSegmentsShownGivesTheMatches)
{
    // In a list this long a search can still be running when the next call comes. Half of the
    // segments hold both "ærlig" and "talt", so a late answer from it would show up as ids
    // starting with m.
    QList<TranscriptSegment> many;
    for (int i = 0; i < 3000; ++i)
        many.append(segment(u"m%1"_s.arg(i), i * 1000, u"spk_0"_s, i % 2 ? u"Ærlig talt."_s : u"Budsjettet."_s));
    struct Case {
        const char* name;
        // Makes its calls in a row without waiting between them, so earlier searches may be
        // unanswered when the last call is made.
        std::function<void(TranscriptView&)> act;
        QStringList matches;
        const char* counter;
    };
    const std::array cases{
        Case{"typing on",
             [](TranscriptView& view) {
                 // The first letters match in other rows and "budsj" in none; the last query,
                 // "ingenting", is found in b alone.
                 for (const QString& typed : {u"æ"_s, u"ær"_s, u"ærl"_s, u"budsj"_s, u"ingenting"_s})
                     view.setSearchQuery(typed);
             },
             {u"b"_s},
             "1 av 1"},
        Case{"other segments",
             [&many](TranscriptView& view) {
                 // Query and segments change in turn, so an answer can be stale in either way: for
                 // "ærlig" in the old list or in the new one. "talt" in the short list leaves c.
                 view.setSegments(many);
                 view.setSearchQuery(u"ærlig"_s);
                 view.setSegments(ærligSegments());
                 view.setSearchQuery(u"talt"_s);
             },
             {u"c"_s},
             "1 av 1"},
        Case{"cleared",
             [](TranscriptView& view) {
                 // The blank query must also discard the search for "ærlig" begun just before it,
                 // or its three matches would come back after the clearing.
                 view.setSearchQuery(u"ærlig"_s);
                 view.setSearchQuery(u" "_s);
             },
             {},
             "0 av 0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ShownTranscript shown;
        TranscriptView& view = shown.view;
        c.act(view);
        ASSERT_TRUE(waitUntil([&] { return !view.searching(); }));
        EXPECT_EQ(view.matches(), c.matches);
        EXPECT_EQ(view.counterText(), QString::fromUtf8(c.counter));
        // Going through the rows also catches a mark left on a row by an earlier query; with no
        // matches, no row may carry one.
        for (int row = 0; row < view.rowModel().count(); ++row)
            EXPECT_EQ(role(view, row, "isCurrentMatch").toBool(),
                      !c.matches.isEmpty() && role(view, row, "segmentID").toString() == c.matches.first())
                << row;
    }
}

// Typing changes the rows whose highlights it changes, not every row of a
// long list, from the first letter typed to the field emptied again.
TEST(TranscriptViewSearch, TypingRefreshesOnlyTheRowsWhoseHighlightsChange)
{
    struct Step {
        QString query;
        // Offsets and lengths in turn, as the highlights role gives them: {0, 5, 12, 5} is five
        // characters at 0 and five at 12.
        QList<int> rowZero;
        QList<int> rowTwo;
    };
    // One view serves the three steps, so a step changes the highlights the one before it left.
    // Emptying the field therefore refreshes the same three rows that typing did.
    ShownTranscript shown;
    TranscriptView& view = shown.view;
    for (const Step& step :
         std::array<Step, 3>{{{u"ærlig"_s, {11, 5}, {0, 5, 12, 5}}, {u"ærli"_s, {11, 4}, {0, 4, 12, 4}}, {QString(), {}, {}}}}) {
        SCOPED_TRACE(step.query.toStdString());
        // A new spy for each step leaves out the changes of the steps before.
        QSignalSpy changes(view.rows(), &QAbstractItemModel::dataChanged);
        view.setSearchQuery(step.query);
        ASSERT_TRUE(waitUntil([&] { return !view.searching(); }));
        // The signal's ranges are spread out into single rows, keeping repeats. A row refreshed
        // twice, or row 1 caught inside a wider range, would break the comparison below.
        QList<int> changed;
        for (const QList<QVariant>& change : std::as_const(changes))
            for (int row = change.at(0).toModelIndex().row(); row <= change.at(1).toModelIndex().row(); ++row)
                changed.append(row);
        EXPECT_EQ(changed, (QList<int>{0, 2, 3}));
        EXPECT_EQ(role(view, 0, "highlights").value<QList<int>>(), step.rowZero);
        EXPECT_EQ(role(view, 2, "highlights").value<QList<int>>(), step.rowTwo);
        EXPECT_TRUE(role(view, 1, "highlights").value<QList<int>>().isEmpty());
    }
}

TEST(TranscriptViewSearch, HighlightsEveryOccurrenceWithoutOverlapIgnoringCaseAndAccents)
{
    struct Case {
        QString text;
        QString query;
        QList<std::pair<qsizetype, qsizetype>> found;
    };
    // The search goes on after the end of a find: in "aaaa" the first "aa" takes 0 and 1, so the
    // next starts at 2 and the one at 1 is not reported. Case and accents do not count, and a
    // query of blanks finds nothing.
    const std::array cases{
        Case{u"ærlig og Ærlig"_s, u"Ærlig"_s, {{0, 5}, {9, 5}}},
        Case{u"Café og cafe"_s, u" cafe\n"_s, {{0, 4}, {8, 4}}},
        Case{u"aaaa"_s, u"aa"_s, {{0, 2}, {2, 2}}},
        Case{u"tekst"_s, u"  "_s, {}},
        Case{u"tekst"_s, u"annet"_s, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.toStdString() + " / " + c.query.toStdString());
        EXPECT_EQ(TranscriptSearch::occurrences(c.text, c.query), c.found);
    }
}

// A segment's text can run over several lines of its document; each line
// takes the part of each occurrence that falls on it.
TEST(TranscriptViewSearch, EachLineOfASegmentTakesThePartsOfTheOccurrencesOnIt)
{
    TranscriptHighlight highlight;
    // The pairs become one flat list of offset and length in turn, the same form as the model's
    // highlights role.
    highlight.setRanges(TranscriptView::highlightRanges({{0, 5}, {9, 5}, {20, 3}}));
    EXPECT_EQ(highlight.ranges(), (QList<int>{0, 5, 9, 5, 20, 3}));
    struct Case {
        int position;
        int length;
        QList<std::pair<int, int>> within;
    };
    // Results count from the line's own start. The line at 11 with length 10 covers 11 to 20: of
    // the occurrence at 9 to 13 it takes 11 to 13, which is {0, 3}, and of the one at 20 to 22 the
    // first character, {9, 1}. Ends are exclusive, so lines starting at 14 or 23, just where an
    // occurrence stops, take nothing from it.
    for (const Case& c : std::array<Case, 5>{{{0, 30, {{0, 5}, {9, 5}, {20, 3}}},
                                              {0, 11, {{0, 5}, {9, 2}}},
                                              {11, 10, {{0, 3}, {9, 1}}},
                                              {14, 6, {}},
                                              {23, 4, {}}}}) {
        SCOPED_TRACE(c.position);
        EXPECT_EQ(highlight.rangesWithin(c.position, c.length), c.within);
    }
}

TEST(TranscriptViewPlayback, TheActiveSegmentIsTheLastToStartAtOrBeforeThePlayersTime)
{
    const QList<TranscriptSegment> segments{segment(u"a"_s, 1000, {}, u"en"_s), segment(u"b"_s, 2000, {}, u"to"_s),
                                            segment(u"c"_s, 5000, {}, u"tre"_s)};
    struct Case {
        double seconds;
        std::optional<QString> active;
    };
    // The end of a segment plays no part: b ends at 3000 ms but stays active at 4.999 s, until c
    // starts at 5000. Before the first start nothing is active, and after the last the last stays.
    for (const Case& c : std::array<Case, 5>{{{0.5, {}}, {1.0, u"a"_s}, {4.999, u"b"_s}, {5.0, u"c"_s}, {99, u"c"_s}}}) {
        SCOPED_TRACE(c.seconds);
        EXPECT_EQ(TranscriptView::activeSegmentAt(segments, c.seconds), c.active);
    }
    // Out of order, list order wins.
    EXPECT_EQ(TranscriptView::activeSegmentAt({segment(u"x"_s, 3000, {}, {}), segment(u"y"_s, 1000, {}, {})}, 3.5), u"y"_s);

    // A paused player at 0 s marks a segment that starts at 0 ms, without scrolling.
    ShownTranscript shown;
    QNetworkAccessManager network;
    // Nothing is played in this test; the player is there for its position, which seek() moves.
    AudioPlayerModel player(4, [] { return test::readyURL(QUrl(u"http://127.0.0.1:9/none.m4a"_s)); }, network);
    EXPECT_FALSE(shown.view.activeSegmentID());
    shown.view.setPlayerModel(&player);
    EXPECT_EQ(shown.view.activeSegmentID(), u"a"_s);
    EXPECT_TRUE(role(shown.view, 0, "isActive").toBool());
    EXPECT_TRUE(role(shown.view, 0, "tappable").toBool());
    // 2.5 s lies between the start of c at 2000 ms and that of d at 3000. The mark moves, yet a
    // paused player does not pull the list along.
    player.seek(2.5);
    EXPECT_EQ(shown.view.activeSegmentID(), u"c"_s);
    EXPECT_EQ(shown.scrolls.count(), 0);
    // The wheel turns following off; no follow button while nothing plays.
    shown.view.wheelOverTranscript();
    EXPECT_FALSE(shown.view.followPlayback());
    EXPECT_FALSE(shown.view.showsFollowButton());
    // Following again scrolls straight to the active segment, row 2, without waiting for the
    // player to move.
    shown.view.resumeFollowing();
    EXPECT_TRUE(shown.view.followPlayback());
    ASSERT_EQ(shown.scrolls.count(), 1);
    EXPECT_EQ(shown.scrolls.takeFirst().at(0).toInt(), 2);

    // Without a player nothing is active or clickable.
    shown.view.setPlayerModel(nullptr);
    EXPECT_FALSE(shown.view.activeSegmentID());
    EXPECT_FALSE(role(shown.view, 0, "tappable").toBool());
}

TEST(TranscriptViewRows, TurnsNameTheirSpeakerByOrderAndShowTheirStart)
{
    QList<TranscriptSegment> segments{segment(u"s0"_s, 3'599'900, u"spk_a"_s, u"en"_s),
                                      segment(u"s1"_s, 3'599'950, u"spk_a"_s, u"to"_s),
                                      segment(u"s2"_s, 3'600'000, std::nullopt, u"tre"_s)};
    // Nine more speakers make ten with spk_a. They start within the same second, so rows 3 to 11
    // show the same time.
    for (int i = 0; i < 9; ++i)
        segments.append(segment(u"t%1"_s.arg(i), 3'700'000 + i, u"spk_%1"_s.arg(i), u"..."_s));
    TranscriptView view;
    QAbstractItemModelTester tester(view.rows(), QAbstractItemModelTester::FailureReportingMode::Fatal);
    view.setSegments(segments);
    struct Row {
        int row;
        bool startsTurn;
        const char* speaker;
        int slot;
        const char* time;
    };
    // Times are cut down to whole seconds: 3,599,900 ms is 59:59, not an hour, and 3,700,000 ms is
    // 1:01:40. A row with the speaker of the row above leaves name, slot and time empty. The
    // segment without a speaker starts a turn with a time but uses up no letter, so the next one
    // is B. The tenth speaker, J, has slot 1 like B: letters go on while slots are used again.
    for (const Row& r : std::array<Row, 5>{{{0, true, "Taler A", 0, "59:59"},
                                            {1, false, "", -1, ""},
                                            {2, true, "", -1, "1:00:00"},
                                            {3, true, "Taler B", 1, "1:01:40"},
                                            {11, true, "Taler J", 1, "1:01:40"}}}) {
        SCOPED_TRACE(r.row);
        EXPECT_EQ(role(view, r.row, "startsTurn").toBool(), r.startsTurn);
        EXPECT_EQ(role(view, r.row, "speakerName").toString(), QString::fromUtf8(r.speaker));
        EXPECT_EQ(role(view, r.row, "speakerSlot").toInt(), r.slot);
        EXPECT_EQ(role(view, r.row, "timeText").toString(), QString::fromUtf8(r.time));
    }
    EXPECT_TRUE(role(view, 0, "firstTurn").toBool());
    // Row 2 starts a turn too, but the mark for the first turn belongs to the top row.
    EXPECT_FALSE(role(view, 2, "firstTurn").toBool());
}

TEST(TranscriptViewCitation, AJumpScrollsFlashesForTwoSecondsAndIsConsumedOnce)
{
    ShownTranscript shown;
    TranscriptView& view = shown.view;
    int consumed = 0;
    // The callback clears the target while the view is still inside setScrollTargetID(), so the
    // view has to bear being called back there. The clearing is not a jump and is not counted.
    view.setOnScrollTargetConsumed([&] {
        ++consumed;
        view.setScrollTargetID(std::nullopt);
    });

    view.setScrollTargetID(u"c"_s);
    // The jump turns following off, so playback does not scroll away from the cited segment.
    EXPECT_FALSE(view.followPlayback());
    ASSERT_EQ(shown.scrolls.count(), 1);
    EXPECT_EQ(shown.scrolls.takeFirst().at(0).toInt(), 2);
    EXPECT_EQ(view.flashedSegmentID(), u"c"_s);
    EXPECT_TRUE(role(view, 2, "isCitationFlash").toBool());
    EXPECT_EQ(consumed, 1);

    // A second jump a second later takes the flash, which ends two seconds
    // after it.
    shown.clock.advance(1s);
    view.setScrollTargetID(u"a"_s);
    // The jump to c was at 0 s and the one to a at 1 s. At 2 s the flash of c would have ended;
    // its timer must not take a's flash with it, which lasts until 3 s.
    shown.clock.advance(1s);
    EXPECT_EQ(view.flashedSegmentID(), u"a"_s);
    shown.clock.advance(1s);
    // The clock has reached the end of the flash, but the view may clear it a little later, hence
    // the wait.
    ASSERT_TRUE(waitUntil([&] { return !view.flashedSegmentID(); }));
    EXPECT_FALSE(role(view, 0, "isCitationFlash").toBool());

    // A target no row has: nothing scrolls, yet the jump is consumed.
    shown.scrolls.clear();
    view.setScrollTargetID(u"gone"_s);
    EXPECT_EQ(shown.scrolls.count(), 0);
    EXPECT_EQ(view.flashedSegmentID(), u"gone"_s);
    // Three jumps, to c, a and the missing segment, have each been consumed once. An unknown
    // target has to be consumed as well, or it would stay pending.
    EXPECT_EQ(consumed, 3);

    // A target set while the list is off screen waits for it.
    TranscriptView later;
    later.setSegments(ærligSegments());
    // This view has no callback to clear the target, so d stays set. That is what makes the second
    // call with d below a repeat.
    later.setScrollTargetID(u"d"_s);
    EXPECT_FALSE(later.flashedSegmentID());
    QQuickItem list;
    later.contentAppeared(&list);
    EXPECT_EQ(later.flashedSegmentID(), u"d"_s);
    // The same target again, never cleared, is no new jump.
    QSignalSpy again(&later, &TranscriptView::scrollRequested);
    later.setScrollTargetID(u"d"_s);
    EXPECT_EQ(again.count(), 0);
}

TEST(TranscriptInspector, OffersARetryOnlyForARetryableFailedInput)
{
    // The optional has three states that matter here: yes, no and silent, when the input says
    // nothing about a retry.
    const auto input = [](std::optional<bool> retryable) {
        SessionInput failed;
        failed.id = u"in-1"_s;
        failed.status = InputStatus(InputStatus::failed);
        failed.retryable = retryable;
        return std::optional(failed);
    };
    const auto primary = [](std::optional<bool> retryable) {
        SessionPrimaryInput p;
        p.retryable = retryable;
        return std::optional(p);
    };
    struct Case {
        const char* name;
        std::optional<SessionInput> failed;
        std::optional<SessionPrimaryInput> primary;
        bool offered;
    };
    // The input's own answer decides, and its no stands against a primary input that says yes. The
    // primary input is asked when the failed one is silent, and if that is silent or missing too,
    // no retry is offered. Without a failed input there is nothing to retry, whatever the primary
    // says.
    const std::array cases{
        Case{"no failed input", std::nullopt, primary(true), false},
        Case{"input says no", input(false), primary(true), false},
        Case{"input says yes", input(true), std::nullopt, true},
        Case{"silent input, retryable primary", input(std::nullopt), primary(true), true},
        Case{"silent input, silent primary", input(std::nullopt), primary(std::nullopt), false},
        Case{"silent input, no primary", input(std::nullopt), std::nullopt, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(TranscriptInspector::retryableInput(c.failed, c.primary).has_value(), c.offered);
    }
}

class TranscriptInspectorPeerTest : public testing::Test {
protected:
    test::NoteDetailRig rig;
};

TEST_F(TranscriptInspectorPeerTest, AReadyTranscriptReachesTheViewAndACitationJumpIsClearedOnTheFlash)
{
    const auto planted = test::plantLongTranscriptSession(rig);
    NoteDetailPane pane(rig.services(), rig.item(planted));
    TranscriptInspector inspector;
    inspector.setPane(&pane);
    // The pane has not appeared yet, so nothing is loaded and the inspector must show loading, not
    // a missing transcript.
    EXPECT_EQ(inspector.content(), TranscriptInspector::Content::Loading);
    EXPECT_EQ(inspector.title(), u"Laster transkripsjon…"_s);
    pane.appear();
    // Opening the section is what the user does to see the transcript; the test then waits for the
    // inspector to turn ready.
    pane.references()->toggleReferenceSection(NoteDetailReferences::ReferenceSection::Transcript);
    ASSERT_TRUE(waitUntil([&] { return inspector.content() == TranscriptInspector::Content::Ready; }));
    EXPECT_EQ(inspector.transcript()->rowModel().count(), 60);
    EXPECT_NE(inspector.playerBar(), nullptr);

    QQuickItem list;
    // Without a list the jump would wait and no flash would be seen.
    inspector.transcript()->contentAppeared(&list);
    pane.references()->jumpToCitation(u"seg-50"_s);
    EXPECT_EQ(inspector.transcript()->flashedSegmentID(), u"seg-50"_s);
    // The view reports the jump as consumed and the target in the pane's references is cleared, so
    // the same citation can be jumped to again.
    EXPECT_FALSE(pane.references()->citationJumpTargetID());
    // The flash here runs on the rig's clock, so two seconds pass without real waiting.
    rig.continuous.advance(2s);
    ASSERT_TRUE(waitUntil([&] { return !inspector.transcript()->flashedSegmentID(); }));
}

TEST_F(TranscriptInspectorPeerTest, AFailedTranscriptionRetriesAndShowsTheTranscriptionRunning)
{
    const auto planted = rig.peer.plant(QJsonObject{
        {u"title"_s, u"Møte"_s},
        {u"inputs"_s,
         QJsonArray{QJsonObject{{u"status"_s, u"failed"_s}, {u"retryable"_s, true}, {u"error"_s, u"Lyden var tom."_s}}}}});
    // The list item is given the failed status as well, to agree with the planted input.
    NoteDetailPane pane(rig.services(), rig.item(planted, {{u"status"_s, u"failed"_s}}));
    TranscriptInspector inspector;
    inspector.setPane(&pane);
    pane.appear();
    ASSERT_TRUE(waitUntil([&] { return inspector.content() == TranscriptInspector::Content::Failed; }));
    EXPECT_EQ(inspector.title(), u"Transkripsjon mislyktes"_s);
    // The input's own error text is shown when it has one; the second session further down has
    // none and gets the general sentence.
    EXPECT_EQ(inspector.message(), u"Lyden var tom."_s);
    EXPECT_EQ(inspector.retryLabel(), u"Prøv igjen"_s);
    EXPECT_EQ(inspector.playerBar(), nullptr);

    inspector.retry();
    // The inspector moves on to transcribing after the retry, and with no retry label there is
    // nothing to press a second time while it runs.
    ASSERT_TRUE(waitUntil([&] { return inspector.content() == TranscriptInspector::Content::Transcribing; }));
    EXPECT_EQ(rig.requestCount(u"POST /api/notes/inputs/"_s + planted.inputs.first() + u"/retry"_s), 1);
    EXPECT_EQ(inspector.title(), u"Transkriberer…"_s);
    EXPECT_TRUE(inspector.retryLabel().isEmpty());

    // A refused retry changes nothing.
    const auto refused =
        rig.peer.plant(QJsonObject{{u"inputs"_s, QJsonArray{QJsonObject{{u"status"_s, u"failed"_s}, {u"retryable"_s, true}}}}});
    NoteDetailPane other(rig.services(), rig.item(refused, {{u"status"_s, u"failed"_s}}));
    TranscriptInspector second;
    second.setPane(&other);
    other.appear();
    ASSERT_TRUE(waitUntil([&] { return second.content() == TranscriptInspector::Content::Failed; }));
    EXPECT_EQ(second.message(), u"Opptaket kunne ikke transkriberes."_s);
    rig.peer.fail(u"POST"_s, u"/retry$"_s, 500);
    // The retry is run to its end before the check. Started and left, it would leave the content
    // failed simply because no answer had come yet.
    test::runTask(second.retryTranscription(refused.inputs.first()));
    EXPECT_EQ(second.content(), TranscriptInspector::Content::Failed);
}

TEST_F(TranscriptInspectorPeerTest, ARecordingWithoutATranscriptSaysSoInsteadOfLoadingForever)
{
    const auto planted = rig.peer.plant(QJsonObject{{u"title"_s, u"Møte"_s},
                                                    {u"status"_s, u"recording"_s},
                                                    {u"inputs"_s, QJsonArray{QJsonObject{{u"status"_s, u"active"_s}}}}});
    NoteDetailPane pane(rig.services(), rig.item(planted, {{u"status"_s, u"recording"_s}}));
    TranscriptInspector inspector;
    inspector.setPane(&pane);
    pane.appear();
    pane.references()->toggleReferenceSection(NoteDetailReferences::ReferenceSection::Transcript);
    // Both conditions are needed: until the inputs are resolved and the transcript request is
    // over, the inspector may still rightly say it is loading.
    ASSERT_TRUE(waitUntil([&] { return pane.inputsResolved() && !pane.references()->transcriptLoadingSessionID(); }));
    EXPECT_EQ(inspector.content(), TranscriptInspector::Content::Unavailable);
    EXPECT_EQ(inspector.title(), u"Ingen transkripsjon"_s);
    EXPECT_EQ(inspector.message(), QString());
}

class SourcesViewPeerTest : public testing::Test {
protected:
    test::NoteDetailRig rig;
};

TEST_F(SourcesViewPeerTest, ListsTheSessionsRecordingsAndFieldsAndKeepsADownloadFailureOnItsCard)
{
    const auto planted = rig.peer.plant(
        QJsonObject{{u"fields"_s, QJsonObject{{u"sted"_s, u"Bergen"_s}}},
                    {u"inputs"_s, QJsonArray{QJsonObject{{u"status"_s, u"completed"_s},
                                                         {u"source_kind"_s, u"recording"_s},
                                                         {u"title"_s, u"Første opptak"_s},
                                                         {u"total_duration_ms"_s, 65000}},
                                             QJsonObject{{u"status"_s, u"purged"_s}, {u"source_kind"_s, u"recording"_s}}}}});
    NoteDetailPane pane(rig.services(), rig.item(planted));
    SourcesView sources;
    QAbstractItemModelTester recordings(sources.recordings(), QAbstractItemModelTester::FailureReportingMode::Fatal);
    sources.setPane(&pane);
    EXPECT_FALSE(sources.loaded());
    pane.appear();
    pane.references()->toggleReferenceSection(NoteDetailReferences::ReferenceSection::Sources);
    ASSERT_TRUE(waitUntil([&] { return sources.loaded(); }));
    EXPECT_FALSE(sources.isEmpty());
    const QList<RecordingSourceCard>& cards = sources.recordingCards().items();
    ASSERT_EQ(cards.size(), 2);
    EXPECT_EQ(cards.at(0).row.id, planted.inputs.at(0));
    EXPECT_EQ(cards.at(0).row.title, u"Første opptak"_s);
    // The purged recording keeps its card, with a notice in place of the download.
    EXPECT_TRUE(cards.at(0).row.canDownload);
    EXPECT_FALSE(cards.at(1).row.canDownload);
    EXPECT_EQ(cards.at(1).row.purgedNotice, SourcesPresentation::purgedNoticeText);
    ASSERT_EQ(sources.fieldCards().items().size(), 1);
    EXPECT_EQ(sources.fieldCards().items().first().value, u"Bergen"_s);

    // The first card's download fails at the address; only that card says so,
    // and the text goes when its next download starts.
    rig.peer.fail(u"GET"_s, u"/download-url$"_s, 500);
    // The download is held by reference across the reload below, which works because the reload
    // keeps the card's object.
    AudioDownload& first = *cards.at(0).download;
    first.begin();
    ASSERT_TRUE(waitUntil([&] { return !first.downloading(); }));
    EXPECT_EQ(first.errorMessage(), u"Nedlasting feilet"_s);
    EXPECT_TRUE(cards.at(1).download->errorMessage().isEmpty());
    // A reload keeps the card, and so its error.
    test::runTask(pane.refreshSessionContent());
    ASSERT_TRUE(waitUntil([&] { return sources.loaded(); }));
    // The addresses are compared, so a new download with the same text would not pass. The cards
    // are fetched from the model again, since the reload may have changed its list.
    EXPECT_EQ(sources.recordingCards().items().at(0).download, &first);
    EXPECT_EQ(first.errorMessage(), u"Nedlasting feilet"_s);
    // The old error goes as the download begins, before any answer. Cancelling then ends it, so it
    // does not run on into the rest of the test.
    first.begin();
    EXPECT_TRUE(first.errorMessage().isEmpty());
    first.cancel();

    // No recordings and no fields: the empty layout.
    NoteDetailPane bare(rig.services(), rig.item(rig.peer.plant(QJsonObject{{u"title"_s, u"Tomt"_s}})));
    SourcesView none;
    none.setPane(&bare);
    bare.appear();
    bare.references()->toggleReferenceSection(NoteDetailReferences::ReferenceSection::Sources);
    ASSERT_TRUE(waitUntil([&] { return none.loaded(); }));
    EXPECT_TRUE(none.isEmpty());
}

} // namespace
} // namespace orvane
