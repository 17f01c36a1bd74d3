/*
 * Checks the Norwegian texts and small choices shown around a recording: lost sound sources, the
 * word after a stop, guidance where a note is missing, pausing, and a finished note. The functions
 * under test are called directly with plain values, so the tests share no state and can run in any
 * order. A test walks a table, or the list of presentation states, and marks the current entry
 * with SCOPED_TRACE. The comparisons are EXPECT checks, so a wrong text is reported with its entry
 * and the remaining entries still run.
 */
#include "OrvaneClient/Presentation/CaptureSourceWarning.h"
#include "OrvaneClient/Presentation/NoteReadyWord.h"
#include "OrvaneClient/Presentation/ParkRecordingCopy.h"
#include "OrvaneClient/Presentation/PausedFinalizeCopy.h"
#include "OrvaneClient/Presentation/PausedResumeCopy.h"
#include "OrvaneClient/Presentation/PostStopPresentation.h"
#include "OrvaneClient/Presentation/PostStopStep.h"
#include "OrvaneClient/Presentation/PresentationGuidance.h"
#include "OrvaneClient/Presentation/ResumeAffordance.h"

#include <gtest/gtest.h>

#include <array>

using namespace orvane;
using namespace Qt::StringLiterals;

namespace {

using State = PresentationState;

TEST(CaptureSourceWarning, SaysWhichSourceIsGoneAndWhetherAnythingIsStillRecorded)
{
    const QString serverGone =
        u"Opptaket står stille: lydsystemet på maskinen svarer ikke. Opptaket fortsetter av seg selv når lyden er tilbake."_s;
    const QString microphoneGone = u"Mikrofonen er borte: opptaket fortsetter med bare systemlyden. "
                                   "Koble til en mikrofon, så tas den i bruk med en gang."_s;
    const QString onlySourceGone =
        u"Mikrofonen er borte: opptaket står stille. Koble til en mikrofon, så fortsetter opptaket med den."_s;
    // An empty message and label stand for no warning. The first two sources report a loss while
    // the third reports something present, so a healthy machine is {false, false, true}.
    struct Case {
        CaptureSourceWarning::Sources sources;
        QString message;
        QString shortLabel;
        bool recordsNothing;
    };
    // Missing system audio alone gives no warning. It matters once the microphone is gone too:
    // {false, true, true} keeps recording, while {false, true, false} records nothing and takes
    // the other sentence.
    const std::array cases{
        Case{{false, false, true}, {}, {}, false},
        Case{{false, false, false}, {}, {}, false},
        Case{{true, false, true}, serverGone, u"Ingen lyd"_s, true},
        // The server's loss covers the microphone's.
        Case{{true, true, false}, serverGone, u"Ingen lyd"_s, true},
        Case{{false, true, true}, microphoneGone, u"Ingen mikrofon"_s, false},
        Case{{false, true, false}, onlySourceGone, u"Ingen mikrofon"_s, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "server lost " << c.sources.soundServerLost << ", microphone missing "
                                        << c.sources.microphoneMissing << ", system audio " << c.sources.systemAudioRecorded);
        // value_or folds an absent warning into an empty string, so nullopt and an empty text both
        // pass here.
        EXPECT_EQ(CaptureSourceWarning::message(c.sources).value_or(QString()), c.message);
        EXPECT_EQ(CaptureSourceWarning::shortLabel(c.sources).value_or(QString()), c.shortLabel);
        EXPECT_EQ(CaptureSourceWarning::recordsNothing(c.sources), c.recordsNothing);
    }
}

TEST(NoteReadyWord, HeadingCountsSeveralNotesAndSaysWhenSaved)
{
    struct Case {
        qint64 ready;
        qint64 total;
        bool saved;
        QString heading;
    };
    // The count appears from a total of two: {3, 4} reads as 3 of 4, while totals of 0 and 1 share
    // the singular heading. The saved flag adds its ending to either form.
    const std::array cases{
        Case{1, 1, false, u"Notatet ditt er klart"_s},          Case{0, 0, false, u"Notatet ditt er klart"_s},
        Case{1, 1, true, u"Notatet ditt er klart og lagret"_s}, Case{3, 4, false, u"3 av 4 klare"_s},
        Case{0, 2, true, u"0 av 2 klare og lagret"_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.heading.toStdString());
        EXPECT_EQ(NoteReadyWord::heading(c.ready, c.total, c.saved), c.heading);
    }
    // A title of nothing but whitespace counts as no title and gets the default word; a real one
    // is trimmed at both ends.
    EXPECT_EQ(NoteReadyWord::body(u" \n\t "_s), u"Møtenotat"_s);
    EXPECT_EQ(NoteReadyWord::body(std::nullopt), u"Møtenotat"_s);
    EXPECT_EQ(NoteReadyWord::body(u"  Styremøte\n"_s), u"Styremøte"_s);
}

TEST(PostStopPresentation, SettlesWhileLiveFollowsTheWayToANoteAndEndsAfter)
{
    // Walking the full list means a state added to it later lands in the default branch below, and
    // has to give no word until this test names it.
    for (State state : allPresentationStates) {
        SCOPED_TRACE(PresentationStates::rawValue(state).toStdString());
        std::optional<PostStopWord> expected;
        // The expected word comes from PostStopWord itself, so the test checks which states get a
        // word and from where, not the wording.
        switch (state) {
        case State::recording:
        case State::paused:
            expected = PostStopWord::settling();
            break;
        case State::transcribing:
        case State::chooseTemplate:
        case State::needsDetails:
        case State::generating:
        case State::readyToGenerate:
            expected = PostStopWord::forState(state);
            break;
        default:
            break;
        }
        EXPECT_EQ(PostStopPresentation::word(state), expected);
    }
    EXPECT_EQ(PostStopPresentation::word(std::nullopt), std::nullopt);
}

TEST(PresentationGuidance, GuidanceSentenceAndRetryAxisByState)
{
    const QString comesByItself = u"Notatet kommer av seg selv når dette er ferdig."_s;
    struct Case {
        std::optional<State> state;
        std::optional<QString> guidance;
        std::optional<RetryAxis> axis;
    };
    // Guidance and retry axis exclude each other here: the three failures name what to retry and
    // have no guidance. A failed capture and a failed transcription both retry the input, a failed
    // note the note.
    const std::array cases{
        Case{State::recording, comesByItself, std::nullopt},
        Case{State::paused, std::nullopt, std::nullopt},
        Case{State::transcribing, comesByItself, std::nullopt},
        Case{State::chooseTemplate, u"Dette opptaket har ingen notat ennå. Teksten er tatt vare på."_s, std::nullopt},
        Case{State::needsDetails, std::nullopt, std::nullopt},
        Case{State::generating, comesByItself, std::nullopt},
        Case{State::readyToGenerate, std::nullopt, std::nullopt},
        Case{State::ready, std::nullopt, std::nullopt},
        Case{State::captureFailed, std::nullopt, RetryAxis::input},
        Case{State::transcriptionFailed, std::nullopt, RetryAxis::input},
        Case{State::noteFailed, std::nullopt, RetryAxis::note},
        Case{State::cancelled, std::nullopt, std::nullopt},
        Case{State::audioDeleted, std::nullopt, std::nullopt},
        Case{State::empty, u"Det kom ingen lyd med i dette opptaket, så det er ingenting å lage notat fra."_s, std::nullopt},
        Case{std::nullopt, std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.state ? PresentationStates::rawValue(*c.state).toStdString() : "<none>");
        EXPECT_EQ(PresentationGuidance::emptyNote(c.state), c.guidance);
        EXPECT_EQ(PresentationGuidance::retryAxis(c.state), c.axis);
    }
}

TEST(PausedRecordingCopy, SentencesByWhereTheRecordingCanBeContinued)
{
    // The leading space belongs to the text, as the hint is appended straight after the full stop
    // of the sentence.
    const QString hint = u" Du kan avslutte opptaket nå \u2014 da skrives lyden som alt er mottatt ut, og notatet kan lages."_s;
    struct Case {
        ResumeAffordance affordance;
        QString sentence;
    };
    const std::array cases{
        Case{ResumeAffordance::performHere(), u"Pauset."_s},
        Case{ResumeAffordance::elsewhere(u"iPhone"_s), u"Pauset \u2014 fortsett på iPhone."_s},
        Case{ResumeAffordance::elsewhere(std::nullopt), u"Pauset \u2014 kan ikke fortsettes her."_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sentence.toStdString());
        EXPECT_EQ(PausedResumeCopy::sentence(c.affordance), c.sentence);
        // With false the finalize copy equals the resume sentence; with true it adds the hint,
        // also where the recording can be continued here.
        EXPECT_EQ(PausedFinalizeCopy::sentence(c.affordance, false), c.sentence);
        EXPECT_EQ(PausedFinalizeCopy::sentence(c.affordance, true), c.sentence + hint);
    }
    EXPECT_EQ(ParkRecordingCopy::label(), u"Fortsett senere"_s);
    EXPECT_EQ(ParkRecordingCopy::pausedSentence(), u"Pauset. Fortsett nå, eller gå fra det \u2014 opptaket venter i Notater."_s);
}

} // namespace
