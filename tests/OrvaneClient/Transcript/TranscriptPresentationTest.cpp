/*
 * Checks the logic that turns transcript segments and session state into what a transcript view
 * shows. Segments are grouped into turns, speakers get names and colours by order of appearance,
 * and searches return the ids of matching segments or turns. The panel tests then pin which of
 * loading, transcribing, ready, unavailable or failed results from the inputs, the fetched data
 * and the session status. Their tables are mainly about precedence, so many rows hold two
 * competing facts and show which one wins.
 */
#include "OrvaneClient/Transcript/SpeakerIdentity.h"
#include "OrvaneClient/Transcript/TranscriptEntryPresentation.h"
#include "OrvaneClient/Transcript/TranscriptPanelPresentation.h"
#include "OrvaneClient/Transcript/TranscriptSearch.h"
#include "OrvaneClient/Transcript/TranscriptTurns.h"

#include <gtest/gtest.h>

#include <array>

using namespace orvane;
using namespace Qt::StringLiterals;

namespace {

// Every segment lasts one second from its start. Tests that look at times depend on startMs alone
// or on the gap left after that second.
TranscriptSegment segment(const QString& id, std::optional<QString> speaker, qint64 startMs = 0, const QString& text = {})
{
    return TranscriptSegment{id, text, startMs, startMs + 1000, std::move(speaker)};
}

// The id is the raw status text, so two inputs with the same status also share an id. Tests with
// such pairs can tell them apart only by error text and list position.
SessionInput input(InputStatus status, std::optional<QString> error = std::nullopt)
{
    SessionInput made;
    made.id = status.rawValue();
    made.status = status;
    made.error = std::move(error);
    return made;
}

const TranscriptPanelState loading = TranscriptPanelState::loading();
const TranscriptPanelState transcribing = TranscriptPanelState::transcribing();
const TranscriptPanelState ready = TranscriptPanelState::ready();
const TranscriptPanelState unavailable = TranscriptPanelState::unavailable();
// A failure with no message, kept apart from failed states that carry the text of an input's
// error.
const TranscriptPanelState failedSilently = TranscriptPanelState::failed(std::nullopt);

QStringList turnIDs(const QList<TranscriptTurn>& turns)
{
    QStringList ids;
    for (const TranscriptTurn& turn : turns)
        ids.append(turn.id);
    return ids;
}

} // namespace

TEST(TranscriptTurns, GroupsConsecutiveSegmentsOfOneSpeaker)
{
    const QString a = u"A"_s;
    const QString b = u"B"_s;
    struct Case {
        const char* what;
        QList<TranscriptSegment> segments;
        QStringList expectedIDs;
    };
    // A turn takes the id of its first segment, so "A A B A" gives 1, 3, 4. Only neighbours are
    // joined: a speaker who returns later starts a new turn. Missing speakers form a turn
    // together, but one between two segments of A still splits them. Labels are compared exactly,
    // so "A" and "a" are two speakers.
    const std::array cases{
        Case{"A A B A",
             {segment(u"1"_s, a), segment(u"2"_s, a), segment(u"3"_s, b), segment(u"4"_s, a)},
             {u"1"_s, u"3"_s, u"4"_s}},
        Case{"no speakers", {segment(u"1"_s, {}), segment(u"2"_s, {}), segment(u"3"_s, {})}, {u"1"_s}},
        Case{"A none A", {segment(u"1"_s, a), segment(u"2"_s, {}), segment(u"3"_s, a)}, {u"1"_s, u"2"_s, u"3"_s}},
        Case{"labels compare by case", {segment(u"1"_s, a), segment(u"2"_s, u"a"_s)}, {u"1"_s, u"2"_s}},
        Case{"empty", {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(turnIDs(TranscriptTurns::build(c.segments)), c.expectedIDs);
    }

    const QList<TranscriptTurn> turns =
        TranscriptTurns::build({segment(u"1"_s, a, 1000), segment(u"2"_s, a, 4000), segment(u"3"_s, b, 9000)});
    // The turn starts where its first segment starts, at 1000 ms, and keeps its segments in order.
    EXPECT_EQ(turns[0], (TranscriptTurn{u"1"_s, a, 1000, {segment(u"1"_s, a, 1000), segment(u"2"_s, a, 4000)}}));
    EXPECT_EQ(TranscriptTurns::turnIDContaining(u"2"_s, turns), u"1"_s);
    EXPECT_EQ(TranscriptTurns::turnIDContaining(u"9"_s, turns), std::nullopt);
    // Times are given in seconds while segments hold milliseconds. The turn found is the last one
    // that has started: 0.5 s is before the first start at 1000 ms, so there is none. At 8.99 s
    // the last segment of turn 1 ended long ago, at 5000 ms, but the turn holds until the next one
    // starts. A start is inclusive, so exactly 9.0 s belongs to turn 3.
    EXPECT_EQ(TranscriptTurns::turnIDAt(0.5, turns), std::nullopt);
    EXPECT_EQ(TranscriptTurns::turnIDAt(8.99, turns), u"1"_s);
    EXPECT_EQ(TranscriptTurns::turnIDAt(9.0, turns), u"3"_s);
}

TEST(SpeakerIdentity, NamesAndColoursSpeakersByFirstAppearance)
{
    // Begins with a segment without a speaker and ends with a repeat of spk0. Neither may add to
    // the 27 distinct speakers, or every later letter and colour would shift.
    QList<TranscriptSegment> segments{segment(u"0"_s, {})};
    for (int i = 0; i < 27; ++i)
        segments.append(segment(QString::number(i + 1), u"spk%1"_s.arg(i)));
    segments.append(segment(u"x"_s, u"spk0"_s));
    const QStringList ordered = SpeakerIdentity::orderedSpeakers(segments);
    ASSERT_EQ(ordered.size(), 27);
    EXPECT_EQ(ordered.first(), u"spk0"_s);

    // The letter follows from the position in the ordered list: spk0 is at 0 and gets A, spk26 is
    // at 26 and gets AA. A label that is not in the list comes back unchanged.
    EXPECT_EQ(SpeakerIdentity::displayName(u"spk0"_s, ordered), u"Taler A"_s);
    EXPECT_EQ(SpeakerIdentity::displayName(u"spk26"_s, ordered), u"Taler AA"_s);
    EXPECT_EQ(SpeakerIdentity::displayName(u"Kari"_s, ordered), u"Kari"_s);
    // Colours repeat and do not grow with the list: position 8 gives 0 and position 26 gives 2, as
    // a cycle of eight does (26 = 3 * 8 + 2). A missing or unlisted speaker has no colour, which
    // differs from having colour 0.
    EXPECT_EQ(SpeakerIdentity::colorIndex(u"spk26"_s, ordered), 2);
    EXPECT_EQ(SpeakerIdentity::colorIndex(u"spk8"_s, ordered), 0);
    EXPECT_EQ(SpeakerIdentity::colorIndex(std::nullopt, ordered), std::nullopt);
    EXPECT_EQ(SpeakerIdentity::colorIndex(u"Kari"_s, ordered), std::nullopt);

    // Labels count like spreadsheet columns, with no letter for zero. There are 26 labels of one
    // letter and 676 of two, together 702, so index 701 is the last with two letters, ZZ, and 702
    // starts at AAA.
    const std::array<std::pair<qsizetype, QString>, 6> letters{
        {{0, u"A"_s}, {25, u"Z"_s}, {26, u"AA"_s}, {27, u"AB"_s}, {701, u"ZZ"_s}, {702, u"AAA"_s}}};
    for (const auto& [index, label] : letters) {
        SCOPED_TRACE(index);
        EXPECT_EQ(SpeakerIdentity::letterLabel(index), label);
    }
}

// Primary strength ignores case and accents, but a language that has æ and å
// as letters of their own keeps them apart from "ae" and "a".
TEST(TranscriptSearch, MatchesByTheLocalesPrimaryLetters)
{
    // The same query and text are tried under both locales, so that a match which ignores the
    // locale would fail one row of each pair.
    const QLocale norwegian(QLocale::NorwegianBokmal, QLocale::Norway);
    const QLocale english(QLocale::English, QLocale::UnitedStates);
    struct Case {
        const char* what;
        QLocale locale;
        QString query;
        QString text;
        bool found;
    };
    // Norwegian treats "aa" as a spelling of å, so "paa" finds "på" although "pa" does not. An
    // accent that does not make a separate letter, as in kafé, is still ignored. A match may lie
    // inside a longer word: "budsjett" is found in "BUDSJETTET".
    const std::array cases{
        Case{"nb: aerlig does not find ærlig", norwegian, u"aerlig"_s, u"Det var ærlig talt"_s, false},
        Case{"en: aerlig finds ærlig", english, u"aerlig"_s, u"Det var ærlig talt"_s, true},
        Case{"nb: a does not find å", norwegian, u"pa"_s, u"på møtet"_s, false},
        Case{"en: a finds å", english, u"pa"_s, u"på møtet"_s, true},
        Case{"nb: aa finds å", norwegian, u"paa"_s, u"på møtet"_s, true},
        Case{"nb: o does not find ø", norwegian, u"mote"_s, u"på møtet"_s, false},
        Case{"en: o finds ø", english, u"mote"_s, u"på møtet"_s, true},
        Case{"nb: case is ignored", norwegian, u"ÆRLIG"_s, u"ærlig"_s, true},
        Case{"nb: accents are ignored", norwegian, u"kafe"_s, u"en kafé"_s, true},
        Case{"nb: spaces around the query are trimmed", norwegian, u"  budsjett \n"_s, u"Om BUDSJETTET"_s, true},
        Case{"nb: other words do not match", norwegian, u"regnskap"_s, u"Om budsjettet"_s, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The single segment has the id "s", so the result is either that id or an empty list.
        const QStringList found = TranscriptSearch::matches({segment(u"s"_s, {}, 0, c.text)}, c.query, c.locale);
        EXPECT_EQ(found, c.found ? QStringList{u"s"_s} : QStringList{});
    }
}

TEST(TranscriptSearch, EmptyQueryFindsNothingAndTurnsMatchByAnySegment)
{
    const QList<TranscriptSegment> segments{segment(u"1"_s, u"A"_s, 0, u"Hei"_s), segment(u"2"_s, u"A"_s, 1000, u"Budsjett"_s),
                                            segment(u"3"_s, u"B"_s, 2000, u"budsjett igjen"_s),
                                            segment(u"4"_s, u"A"_s, 3000, u"Ha det"_s)};
    const QLocale norwegian(QLocale::NorwegianBokmal, QLocale::Norway);
    // A query of nothing but white space is empty once trimmed. It has to give no matches, not
    // every segment, since an empty text is contained in any text.
    EXPECT_TRUE(TranscriptSearch::matches(segments, u" \n\t "_s, norwegian).isEmpty());
    EXPECT_EQ(TranscriptSearch::matches(segments, u"budsjett"_s, norwegian), (QStringList{u"2"_s, u"3"_s}));
    // The same hits as above, given as turn ids. Segment 2 is the second segment of the turn that
    // starts with segment 1, so the turn is reported as 1. Segment 4 is a turn of its own without
    // the word and is left out, although it has the same speaker.
    EXPECT_EQ(TranscriptSearch::matchingTurns(TranscriptTurns::build(segments), u"budsjett"_s, norwegian),
              (QStringList{u"1"_s, u"3"_s}));
}

TEST(TranscriptPanelPresentation, NoteDetailStateFollowsInputsThenSessionStatus)
{
    // A status this client does not know. It must be carried through as unknown and not be
    // mistaken for a finished or cancelled input.
    const SessionInput unknownInput = input(InputStatus::fromRawValue(u"queued"_s));
    struct Case {
        const char* what;
        QList<SessionInput> inputs;
        bool inputsResolved;
        bool segmentsLoaded;
        SessionStatus status;
        TranscriptPanelState expected;
    };
    // The checks run in order. Unresolved inputs give loading whatever else is known. Then an
    // input that counts as having a transcript gives ready, or loading until the segments are
    // fetched; then processing gives transcribing; then a failed input gives its error, the first
    // in the list if there are several. With only active or paused inputs the fetched segments
    // decide between unavailable and loading. Without inputs the session status decides, and an
    // unknown status gives loading. A cancelled input alone gives unavailable even while
    // recording, but an unknown input beside it gives transcribing.
    const std::array cases{
        Case{"inputs not fetched, session done", {input(InputStatus::transcribed)}, false, true, SessionStatus::done, loading},
        Case{"transcribed, segments not fetched", {input(InputStatus::transcribed)}, true, false, SessionStatus::done, loading},
        Case{"transcribed, segments fetched", {input(InputStatus::transcribed)}, true, true, SessionStatus::done, ready},
        Case{"purged counts as a transcript", {input(InputStatus::purged)}, true, true, SessionStatus::done, ready},
        Case{"unrecoverable counts as a transcript",
             {input(InputStatus::unrecoverable)},
             true,
             true,
             SessionStatus::failed,
             ready},
        Case{"transcript wins over processing",
             {input(InputStatus::processing), input(InputStatus::completed)},
             true,
             true,
             SessionStatus::processing,
             ready},
        Case{"processing before failed",
             {input(InputStatus::failed, u"feil"_s), input(InputStatus::processing)},
             true,
             true,
             SessionStatus::failed,
             transcribing},
        Case{"first failed message",
             {input(InputStatus::failed, u"første"_s), input(InputStatus::failed, u"andre"_s)},
             true,
             true,
             SessionStatus::failed,
             TranscriptPanelState::failed(u"første"_s)},
        Case{"failed without message", {input(InputStatus::failed)}, true, true, SessionStatus::done, failedSilently},
        Case{"only active, segments fetched", {input(InputStatus::active)}, true, true, SessionStatus::recording, unavailable},
        Case{"only paused, segments not fetched", {input(InputStatus::paused)}, true, false, SessionStatus::recording, loading},
        Case{"no inputs, recording", {}, true, true, SessionStatus::recording, transcribing},
        Case{"no inputs, processing", {}, true, true, SessionStatus::processing, transcribing},
        Case{"no inputs, done", {}, true, true, SessionStatus::done, unavailable},
        Case{"no inputs, transcribed", {}, true, true, SessionStatus::transcribed, unavailable},
        Case{"no inputs, empty", {}, true, true, SessionStatus::empty, unavailable},
        Case{"no inputs, failed", {}, true, true, SessionStatus::failed, failedSilently},
        Case{"no inputs, unknown status", {}, true, true, SessionStatus::fromRawValue(u"archived"_s), loading},
        Case{"cancelled input, recording", {input(InputStatus::cancelled)}, true, true, SessionStatus::recording, unavailable},
        Case{"unknown input, recording",
             {input(InputStatus::cancelled), unknownInput},
             true,
             true,
             SessionStatus::recording,
             transcribing},
        Case{"cancelled input, processing", {input(InputStatus::cancelled)}, true, true, SessionStatus::processing, unavailable},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A row that puts two facts against each other fails here if the order of the checks
        // changes, even when each single rule still holds.
        EXPECT_EQ(TranscriptPanelPresentation::state(c.inputs, c.inputsResolved, c.segmentsLoaded, c.status), c.expected);
    }
}

// The composer has a segment count, possibly absent, where the note detail has a loaded flag. With
// a transcript input, a count of 0 is enough for ready, since it is known; an absent count gives
// loading.
TEST(TranscriptPanelPresentation, ComposerStateCountsSegmentsBeforeLiveInputs)
{
    struct Case {
        const char* what;
        QList<SessionInput> inputs;
        bool inputsLoaded;
        std::optional<qint64> segmentCount;
        SessionStatus status;
        TranscriptPanelState expected;
    };
    // A count does not override everything: with 4 segments, a processing input still gives
    // transcribing and a failed one its error. It does matter for live inputs: an active input
    // with 5 segments is ready, where the note detail rules give unavailable. With no inputs and
    // no count the session status decides.
    const std::array cases{
        Case{"inputs not loaded", {}, false, 3, SessionStatus::done, loading},
        Case{"transcript, count 0", {input(InputStatus::transcribed)}, true, 0, SessionStatus::done, ready},
        Case{"transcript, count absent", {input(InputStatus::transcribed)}, true, std::nullopt, SessionStatus::done, loading},
        Case{"processing", {input(InputStatus::processing)}, true, 4, SessionStatus::processing, transcribing},
        Case{"failed",
             {input(InputStatus::failed, u"brudd"_s)},
             true,
             4,
             SessionStatus::failed,
             TranscriptPanelState::failed(u"brudd"_s)},
        Case{"no transcript input, count 0", {input(InputStatus::cancelled)}, true, 0, SessionStatus::done, unavailable},
        Case{"active, count 5", {input(InputStatus::active)}, true, 5, SessionStatus::recording, ready},
        Case{"active, count absent", {input(InputStatus::active)}, true, std::nullopt, SessionStatus::recording, loading},
        Case{"no inputs, count absent, recording", {}, true, std::nullopt, SessionStatus::recording, transcribing},
        Case{"no inputs, count absent, done", {}, true, std::nullopt, SessionStatus::done, unavailable},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(TranscriptPanelPresentation::composerState(c.inputs, c.inputsLoaded, c.segmentCount, c.status), c.expected);
    }
}

// Absent inputs mean not known yet, which is not the same as an empty list: a done session gives
// loading here, but unavailable when the list is known to be empty.
TEST(TranscriptPanelPresentation, OptionalInputsLetTheSessionStatusSpeakFirst)
{
    struct Case {
        const char* what;
        std::optional<QList<SessionInput>> inputs;
        SessionStatus status;
        TranscriptPanelState expected;
    };
    // Here the session status comes before the inputs. A processing session gives transcribing
    // even with a completed input, which the note detail rules would show as ready. A failed
    // session takes the message of its failed input, also when a completed one stands before it,
    // and fails without a message if there is none. A done session with known inputs falls through
    // to the note detail rules.
    const std::array cases{
        Case{"absent, recording", std::nullopt, SessionStatus::recording, transcribing},
        Case{"absent, processing", std::nullopt, SessionStatus::processing, transcribing},
        Case{"absent, failed", std::nullopt, SessionStatus::failed, failedSilently},
        Case{"absent, done", std::nullopt, SessionStatus::done, loading},
        Case{"absent, transcribed", std::nullopt, SessionStatus::transcribed, loading},
        Case{"absent, empty", std::nullopt, SessionStatus::empty, unavailable},
        Case{"absent, unknown", std::nullopt, SessionStatus::fromRawValue(u"x"_s), loading},
        Case{"processing beats a transcript", QList{input(InputStatus::completed)}, SessionStatus::processing, transcribing},
        Case{"failed session names its failed input", QList{input(InputStatus::completed), input(InputStatus::failed, u"f"_s)},
             SessionStatus::failed, TranscriptPanelState::failed(u"f"_s)},
        Case{"failed session without a failed input", QList{input(InputStatus::completed)}, SessionStatus::failed,
             failedSilently},
        Case{"otherwise the note detail rules", QList{input(InputStatus::completed)}, SessionStatus::done, ready},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(TranscriptPanelPresentation::stateForOptionalInputs(c.inputs, true, c.status), c.expected);
    }
}

// Two live states look at different facts, so each row sets the other fact to a value that would
// mislead.
TEST(TranscriptEntryPresentation, LiveSessionAwaitsItsTranscript)
{
    struct Case {
        const char* what;
        std::optional<PresentationState> state;
        std::optional<qint64> segmentCount;
        bool flag;
        bool awaiting;
    };
    // When paused, only the flag counts: 3 segments with a false flag still wait, while a true
    // flag ends the wait even without a count. When recording, only the count counts: 0 or absent
    // waits whatever the flag says, and 1 does not. Other states, or none, do not wait.
    const std::array cases{
        Case{"paused, flag false", PresentationState::paused, 3, false, true},
        Case{"paused, flag true", PresentationState::paused, std::nullopt, true, false},
        Case{"recording, 0 segments", PresentationState::recording, 0, true, true},
        Case{"recording, count absent", PresentationState::recording, std::nullopt, true, true},
        Case{"recording, 1 segment", PresentationState::recording, 1, false, false},
        Case{"no presentation state", std::nullopt, std::nullopt, false, false},
        Case{"transcribing", PresentationState::transcribing, 0, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(TranscriptEntryPresentation::isAwaitingTranscript(c.state, c.segmentCount, c.flag), c.awaiting);
    }
    // An absent count is treated as no segments, the same as 0.
    EXPECT_FALSE(TranscriptEntryPresentation::hasSegments(std::nullopt));
    EXPECT_FALSE(TranscriptEntryPresentation::hasSegments(0));
    EXPECT_TRUE(TranscriptEntryPresentation::hasSegments(1));
    EXPECT_TRUE(TranscriptEntryPresentation::isWaitingForFirstSegment(PresentationState::recording, 0));
    // Waiting for the first segment applies to recording only; a paused session with no segments
    // does not qualify.
    EXPECT_FALSE(TranscriptEntryPresentation::isWaitingForFirstSegment(PresentationState::paused, 0));
}
