/*
 * Checks the Norwegian words, tones and choices that follow from a session's state, origin and
 * notes. The tests run the presentation functions over local tables or a few direct values and
 * compare whole results through their equality operators, so a field left out of an operator would
 * weaken the checks. SCOPED_TRACE names the table row in a failure. The tests share one constant
 * and need no order among themselves. Expected wording is spelled out as literals, so a changed
 * label has to be changed here too.
 */
#include "OrvaneClient/Presentation/LiveCaptureWord.h"
#include "OrvaneClient/Presentation/OriginPresentation.h"
#include "OrvaneClient/Presentation/PostStopWord.h"
#include "OrvaneClient/Presentation/PresentationGuidance.h"
#include "OrvaneClient/Presentation/RecordingPresentation.h"
#include "OrvaneClient/Presentation/ResumeAffordance.h"
#include "OrvaneClient/Presentation/SessionDetailChoice.h"
#include "OrvaneClient/Presentation/SessionPresentation.h"
#include "OrvaneClient/Presentation/SessionRowDecision.h"
#include "OrvaneClient/Presentation/StatusBadge.h"
#include "OrvaneClient/Presentation/TrashResidencyCopy.h"
#include "OrvaneClient/Presentation/VocabularyEntry.h"

#include <gtest/gtest.h>

#include <array>

using namespace orvane;
using namespace Qt::StringLiterals;

namespace {

using State = PresentationState;
using OptionalText = std::optional<QString>;
// The viewing client in the recording and resume tables. It is a literal rather than a call to
// thisClientOrigin(), and the origin test compares the two, so a change of the client's own origin
// shows up there.
const QString mac = u"mac_app"_s;

} // namespace

TEST(VocabularyEntry, EveryStateReadsAsTheWordingTableSays)
{
    struct Case {
        PresentationState state;
        const char* rawValue;
        const char* label;
        Tone tone;
        // Null for a state that asks nothing of the user. The loop turns it into std::nullopt,
        // since QString::fromUtf8 of a null pointer gives an empty string, and an optional holding
        // an empty string does not equal an absent one.
        const char* needsYouAction;
    };
    // Every state, in declaration order, with its whole entry.
    const std::array cases{
        Case{PresentationState::recording, "recording", "Tar opp", Tone::live, nullptr},
        Case{PresentationState::paused, "paused", "Pauset", Tone::waiting, "Fortsett"},
        Case{PresentationState::transcribing, "transcribing", "Skriver ut lyden", Tone::live, nullptr},
        Case{PresentationState::chooseTemplate, "choose_template", "Venter på mal", Tone::waiting, "Velg mal"},
        Case{PresentationState::needsDetails, "needs_details", "Trenger detaljer", Tone::waiting, "Fyll ut"},
        Case{PresentationState::generating, "generating", "Lager notat", Tone::live, nullptr},
        Case{PresentationState::readyToGenerate, "ready_to_generate", "Klar til å generere", Tone::waiting, "Generer"},
        Case{PresentationState::ready, "ready", "Klar", Tone::done, nullptr},
        Case{PresentationState::captureFailed, "capture_failed", "Opptaket feilet", Tone::failed, "Prøv igjen"},
        Case{PresentationState::transcriptionFailed, "transcription_failed", "Utskriften feilet", Tone::failed, "Prøv igjen"},
        Case{PresentationState::noteFailed, "note_failed", "Notatet feilet", Tone::failed, "Generer på nytt"},
        Case{PresentationState::cancelled, "cancelled", "Avbrutt", Tone::muted, nullptr},
        Case{PresentationState::audioDeleted, "audio_deleted", "Lyden er slettet", Tone::muted, nullptr},
        Case{PresentationState::empty, "empty", "Tomt opptak", Tone::muted, nullptr},
    };
    // A fatal check, because the loop uses one index for both lists and would read past a shorter
    // state list. It also makes a state added to allPresentationStates fail here until it gets a
    // row.
    ASSERT_EQ(cases.size(), allPresentationStates.size());
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.label);
        // Row i has to hold state i, so a reordered list fails even when each entry is still
        // right.
        EXPECT_EQ(allPresentationStates[i], c.state);
        EXPECT_EQ(PresentationStates::rawValue(c.state), QString::fromUtf8(c.rawValue));
        const std::optional<QString> action =
            c.needsYouAction ? std::optional<QString>(QString::fromUtf8(c.needsYouAction)) : std::nullopt;
        const VocabularyEntry expected{QString::fromUtf8(c.label), c.tone, action};
        EXPECT_EQ(describe(c.state), expected);
        // The optional form gives the same entry for a known state.
        EXPECT_EQ(describe(std::optional<PresentationState>(c.state)), expected);
        // Exactly the waiting and failed states ask something of the user.
        EXPECT_EQ(action.has_value(), c.tone == Tone::waiting || c.tone == Tone::failed);
    }
}

TEST(VocabularyEntry, AStateThisClientDoesNotKnowReadsUnknownAndMuted)
{
    // "Recording" differs from a raw value only in case, so it is no state.
    const std::optional<PresentationState> unknown = PresentationStates::fromRawValue(QStringLiteral("Recording"));
    // Fatal, since a value here would make the next check describe a known state instead of the
    // fallback.
    ASSERT_FALSE(unknown);
    // The parentheses around the braced entry keep the preprocessor from reading its commas as
    // separators between macro arguments.
    EXPECT_EQ(describe(unknown), (VocabularyEntry{QStringLiteral("Ukjent"), Tone::muted, std::nullopt}));
}

TEST(LiveCaptureWord, LabelsInDeclarationOrder)
{
    // Paired by index with allLiveCaptureWords, so the labels have to stand in declaration order.
    // They are read back as UTF-8 because the first one holds a character outside ASCII.
    const std::array<const char*, 5> labels{"Starter\u2026", "Tar opp", "Pauset", "Ingen lyd", "Lagrer"};
    for (std::size_t i = 0; i < allLiveCaptureWords.size(); ++i) {
        SCOPED_TRACE(labels[i]);
        EXPECT_EQ(label(allLiveCaptureWords[i]), QString::fromUtf8(labels[i]));
    }
    // One ellipsis character, not three full stops.
    EXPECT_EQ(label(LiveCaptureWord::starting).size(), 8);
    // The size of 8 above is the seven letters of "Starter" plus one UTF-16 unit, where three full
    // stops would give 10. This line then settles which character the eighth one is.
    EXPECT_EQ(label(LiveCaptureWord::starting).back(), QChar(0x2026));
}

TEST(PostStopWord, SettlingEqualsOnlySettlingAndStatesCompareByState)
{
    struct Case {
        PostStopWord a;
        PostStopWord b;
        bool equal;
    };
    const std::array cases{
        Case{PostStopWord::settling(), PostStopWord::settling(), true},
        Case{PostStopWord::forState(PresentationState::generating), PostStopWord::forState(PresentationState::generating), true},
        Case{PostStopWord::forState(PresentationState::generating), PostStopWord::forState(PresentationState::transcribing),
             false},
        // A settling word is not the state of a recording that still runs.
        Case{PostStopWord::settling(), PostStopWord::forState(PresentationState::recording), false},
    };
    for (std::size_t i = 0; i < cases.size(); ++i) {
        // The rows have no name, so the index tells which one failed.
        SCOPED_TRACE(i);
        // Compared both ways round, so equality has to be symmetric, also between a settling word
        // and a word that holds a state.
        EXPECT_EQ(cases[i].a == cases[i].b, cases[i].equal);
        EXPECT_EQ(cases[i].b == cases[i].a, cases[i].equal);
    }
    EXPECT_TRUE(PostStopWord::settling().isSettling());
    EXPECT_FALSE(PostStopWord::forState(PresentationState::paused).isSettling());
}

TEST(StatusBadge, EqualOnlyWhenSymbolKindAndLabelAreEqual)
{
    const StatusBadge badge{QStringLiteral("waveform"), StatusKind::inProgress, QStringLiteral("Skriver ut lyden")};
    EXPECT_EQ(badge, badge);
    // This badge and the two after it each change one field and keep the other two, so an operator
    // that skipped a field would fail on exactly one line.
    EXPECT_NE(badge, (StatusBadge{QString(), StatusKind::inProgress, badge.label}));
    EXPECT_NE(badge, (StatusBadge{badge.symbol, StatusKind::waiting, badge.label}));
    EXPECT_NE(badge, (StatusBadge{badge.symbol, badge.kind, QStringLiteral("Lagrer")}));
}

TEST(OriginPresentation, NamesTheThreeKnownOriginsAndALiveRowsDevice)
{
    struct Case {
        OptionalText origin;
        // Absent when the origin has no name to show, which differs from an empty label.
        OptionalText label;
    };
    // Origins match exactly on their raw value. "Mac" is the label of mac_app and not itself an
    // origin, so it gets no label, just like android_app or a missing origin.
    for (const Case& c :
         std::array{Case{u"web"_s, u"Web"_s}, Case{u"mac_app"_s, u"Mac"_s}, Case{u"ios_app"_s, u"iPhone"_s},
                    Case{u"Mac"_s, std::nullopt}, Case{u"android_app"_s, std::nullopt}, Case{std::nullopt, std::nullopt}}) {
        SCOPED_TRACE(c.origin.value_or(u"<none>"_s).toStdString());
        EXPECT_EQ(OriginPresentation::label(c.origin), c.label);
        // With a state given, the origin is named only while the session records or pauses. The
        // same web origin gives "Web" for recording and paused but nothing for ready.
        EXPECT_EQ(OriginPresentation::label(c.origin, State::recording), c.label);
        EXPECT_EQ(OriginPresentation::label(c.origin, State::paused), c.label);
        EXPECT_EQ(OriginPresentation::label(c.origin, State::ready), std::nullopt);
        // An unknown state passed in is not the same as leaving the state out: the call with the
        // origin alone names a known origin, this one names none.
        EXPECT_EQ(OriginPresentation::label(c.origin, std::nullopt), std::nullopt);
    }
    EXPECT_EQ(OriginPresentation::thisClientOrigin(), mac);
}

TEST(RecordingPresentation, RemoteOnlyWhileAnotherNamedDeviceRecordsOrPauses)
{
    using RP = RecordingPresentation;
    struct Case {
        const char* name;
        std::optional<State> state;
        OptionalText origin;
        // Matters only for a session paused on another device. The "web records" row passes true
        // and still expects false for both flags.
        bool needsYou;
        RP expected;
        OptionalText symbol;
    };
    // A remote result needs three things at once: a state of recording or paused, an origin with a
    // label, and an origin other than the viewing client. Each standard row breaks one of them.
    // For example, watch_app records but has no label, and mac_app is paused but is the viewer
    // itself.
    const std::array cases{
        Case{"phone pauses, needs you", State::paused, u"ios_app"_s, true, RP::remotePaused(u"iPhone"_s, true, false),
             u"iphone"_s},
        Case{"phone pauses", State::paused, u"ios_app"_s, false, RP::remotePaused(u"iPhone"_s, false, false), u"iphone"_s},
        Case{"web records", State::recording, u"web"_s, true, RP::remoteLive(u"Web"_s, false, false), u"globe"_s},
        Case{"this client pauses", State::paused, mac, true, RP::standard(), std::nullopt},
        Case{"phone generates", State::generating, u"ios_app"_s, true, RP::standard(), std::nullopt},
        Case{"unknown state", std::nullopt, u"ios_app"_s, true, RP::standard(), std::nullopt},
        Case{"unnamed origin", State::recording, u"watch_app"_s, false, RP::standard(), std::nullopt},
        Case{"no origin", State::recording, std::nullopt, false, RP::standard(), std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The third argument is the origin of the viewing client, so the mac_app row is this
        // client's own recording.
        const RP p = RP::forSession(c.state, c.origin, mac, c.needsYou);
        EXPECT_EQ(p, c.expected);
        EXPECT_EQ(p.originSymbol(), c.symbol);
    }
    const RP standard = RP::standard();
    EXPECT_EQ(standard.originLabel(), std::nullopt);
    EXPECT_FALSE(standard.offersFinalization());
    EXPECT_TRUE(standard.offersTemplatePicker());
    // Built directly, because with mac as the viewer the table above can never produce a remote
    // presentation named "Mac".
    EXPECT_EQ(RP::remoteLive(u"Mac"_s, false, false).originSymbol(), u"laptopcomputer"_s);
    EXPECT_EQ(RP::remoteLive(u"Mac"_s, false, false).originLabel(), u"Mac"_s);
    // Label and flags are equal here, so only the difference between live and paused can make the
    // two unequal.
    EXPECT_NE(RP::remoteLive(u"Mac"_s, false, false), RP::remotePaused(u"Mac"_s, false, false));
}

TEST(ResumeAffordance, TheAppsContinueEachOthersRecordingsAndTheWebItsOwn)
{
    using RA = ResumeAffordance;
    struct Case {
        OptionalText origin;
        QString viewing;
        RA expected;
    };
    // mac_app and ios_app may take over from each other, while web pairs only with web. An
    // elsewhere result carries the label of the origin: a web recording seen from mac_app gives
    // elsewhere("Web"). MAC_APP is matched with its case, so it is unknown and the result carries
    // no name.
    const std::array cases{
        Case{u"ios_app"_s, mac, RA::performHere()},           Case{mac, mac, RA::performHere()},
        Case{mac, u"ios_app"_s, RA::performHere()},           Case{u"web"_s, u"web"_s, RA::performHere()},
        Case{u"web"_s, mac, RA::elsewhere(u"Web"_s)},         Case{mac, u"web"_s, RA::elsewhere(u"Mac"_s)},
        Case{u"MAC_APP"_s, mac, RA::elsewhere(std::nullopt)}, Case{std::nullopt, mac, RA::elsewhere(std::nullopt)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.origin.value_or(u"<none>"_s).toStdString() + " seen from " + c.viewing.toStdString());
        const RA a = RA::forPaused(c.origin, c.viewing);
        EXPECT_EQ(a, c.expected);
        // The expected answer is read from the kind of the expected value, which ties
        // canPerformHere() to that kind without a column of its own.
        EXPECT_EQ(a.canPerformHere(), c.expected.kind == RA::Kind::performHere);
    }
}

TEST(SessionDetailChoice, NotesWinUnlessTheRecordingRunsElsewhere)
{
    using Surface = SessionDetailChoice::Surface;
    struct Case {
        const char* name;
        std::optional<State> state;
        bool hasNote;
        RecordingPresentation recording;
        Surface surface;
    };
    // The rows fix an order of precedence. A recording running on another device gives compose
    // even when there are notes; otherwise a note gives the note surface, even after a failed
    // capture. Without notes, failed capture and failed transcription give failure, while a failed
    // note and an unknown state give compose.
    const std::array cases{
        Case{"failed capture with notes", State::captureFailed, true, RecordingPresentation::standard(), Surface::note},
        Case{"failed capture", State::captureFailed, false, RecordingPresentation::standard(), Surface::failure},
        Case{"failed transcription", State::transcriptionFailed, false, RecordingPresentation::standard(), Surface::failure},
        Case{"failed note", State::noteFailed, false, RecordingPresentation::standard(), Surface::compose},
        Case{"unknown state", std::nullopt, false, RecordingPresentation::standard(), Surface::compose},
        Case{"paused elsewhere with notes", State::paused, true, RecordingPresentation::remotePaused(u"iPhone"_s, true, false),
             Surface::compose},
        Case{"live elsewhere with notes", State::recording, true, RecordingPresentation::remoteLive(u"Web"_s, false, false),
             Surface::compose},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(SessionDetailChoice::forState(c.state, c.hasNote, c.recording), c.surface);
        // The shorter call has no recording to look at and must agree with passing standard().
        // Remote rows are left out because their notes are overruled by the recording, which the
        // shorter call cannot know.
        if (!c.recording.isRemote()) {
            EXPECT_EQ(SessionDetailChoice::forState(c.state, c.hasNote), c.surface);
        }
    }
}

TEST(SessionRowDecision, FractionForSeveralNotesSubtitleWhenReadyElseABadge)
{
    using D = SessionRowDecision;
    struct Case {
        const char* name;
        // Filled by position. The last two numbers are the ready notes and all notes, so {..., 1,
        // 3} is one ready out of three.
        SessionPresentation presentation;
        D decision;
    };
    // The number of notes is decisive before the state is. Two notes with a failed state still
    // give fraction(0, 2) and no failure badge. With a single note, ready gives the subtitle and
    // generating gives a badge. An unknown state gives a badge without a state, whatever its raw
    // text says.
    const std::array cases{
        Case{"two notes, none ready, failed", {State::noteFailed, u"note_failed"_s, false, 0, 2}, D::fraction(0, 2)},
        Case{"three notes, one ready", {State::ready, u"ready"_s, false, 1, 3}, D::fraction(1, 3)},
        Case{"one ready note", {State::ready, u"ready"_s, false, 1, 1}, D::subtitle()},
        Case{"one generating note", {State::generating, u"generating"_s, false, 0, 1}, D::badge(State::generating)},
        Case{"unknown state", {std::nullopt, u"rewinding"_s, false, 0, 0}, D::badge(std::nullopt)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(D::forRow(c.presentation), c.decision);
    }
    EXPECT_EQ(D::fractionLabel(0, 2), u"0 av 2 klare"_s);
    EXPECT_EQ(D::fractionLabel(1, 3), u"1 av 3 klare"_s);
    // A badge without a state must stay distinct from one with a state, and a fraction must
    // compare its total as well as its ready count.
    EXPECT_NE(D::badge(std::nullopt), D::badge(State::ready));
    EXPECT_NE(D::fraction(1, 2), D::fraction(1, 3));
}

TEST(PresentationGuidance, ActionsAndRetryWaitsFollowTheStateOnly)
{
    struct Case {
        std::optional<State> state;
        // offersAction with (resume, retry) = (false, false), (true, false), (false, true)
        std::array<bool, 3> offers;
        // True for recording, paused, transcribing and generating, and false for the rest, the
        // unknown state included.
        bool waits;
    };
    // Four states offer an action whatever the flags say: chooseTemplate, needsDetails,
    // readyToGenerate and noteFailed. Paused offers one only with resume, and the failed capture
    // and transcription only with retry. Paused therefore reads {false, true, false}: the resume
    // flag opens it and the retry flag does not.
    const std::array cases{
        Case{State::recording, {false, false, false}, true},     Case{State::paused, {false, true, false}, true},
        Case{State::transcribing, {false, false, false}, true},  Case{State::chooseTemplate, {true, true, true}, false},
        Case{State::needsDetails, {true, true, true}, false},    Case{State::generating, {false, false, false}, true},
        Case{State::readyToGenerate, {true, true, true}, false}, Case{State::ready, {false, false, false}, false},
        Case{State::captureFailed, {false, false, true}, false}, Case{State::transcriptionFailed, {false, false, true}, false},
        Case{State::noteFailed, {true, true, true}, false},      Case{State::cancelled, {false, false, false}, false},
        Case{State::audioDeleted, {false, false, false}, false}, Case{State::empty, {false, false, false}, false},
        Case{std::nullopt, {false, false, false}, false},
    };
    for (const Case& c : cases) {
        // describe() also takes an absent state, so the last row is traced as "Ukjent".
        SCOPED_TRACE(describe(c.state).label.toStdString());
        EXPECT_EQ(PresentationGuidance::offersAction(c.state, false, false), c.offers[0]);
        EXPECT_EQ(PresentationGuidance::offersAction(c.state, true, false), c.offers[1]);
        EXPECT_EQ(PresentationGuidance::offersAction(c.state, false, true), c.offers[2]);
        EXPECT_EQ(PresentationGuidance::waitsBeforeNoteRetry(c.state), c.waits);
    }
}

TEST(TrashResidencyCopy, NamesThirtyDays)
{
    EXPECT_EQ(TrashResidencyCopy::residencyDays, 30);
    // The number stands both in residencyDays and in this text, so changing the period means
    // changing both checks. The two adjacent literals join into one string, and the space ending
    // the first keeps the sentences apart.
    EXPECT_EQ(TrashResidencyCopy::sentence(), u"Slettede notater kan hentes tilbake i inntil 30 dager. "
                                              u"Organisasjonens egne regler kan slette dem tidligere."_s);
}
