/*
 * Checks the free functions that turn a session phase into a recording phase kind, a phase kind
 * plus a paused flag into a recording status, and a status into an optional live capture word. Two
 * tests take one mapping at a time and the last one chains two of them. The expected results sit
 * in tables, and each table row runs under a SCOPED_TRACE, so a failure tells which row broke.
 */
#include "OrvaneRecordingCore/Status/RecordingStatus.h"
#include "OrvaneRecordingCore/Coordinator/RecordingPhaseKind.h"

#include <gtest/gtest.h>

#include <array>

using namespace orvane;

TEST(RecordingStatus, WordNamesTheStatusInTheVocabularyOfLiveCapture)
{
    struct Case {
        RecordingStatus status;
        std::optional<LiveCaptureWord> word;
    };
    const std::array cases{
        Case{RecordingStatus::idle, std::nullopt},
        Case{RecordingStatus::starting, LiveCaptureWord::starting},
        Case{RecordingStatus::recording, LiveCaptureWord::recording},
        Case{RecordingStatus::paused, LiveCaptureWord::paused},
        Case{RecordingStatus::finishing, LiveCaptureWord::saving},
    };
    // The checks are EXPECT, not ASSERT, so one wrong row does not hide the rows after it.
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.status));
        EXPECT_EQ(word(c.status), c.word);
        // Where a word exists it reads as the status's own label.
        if (c.word) {
            EXPECT_EQ(label(*c.word), liveLabel(c.status));
        }
    }
    // "No audio" is never produced from the status alone.
    for (const RecordingStatus status : allRecordingStatuses)
        EXPECT_NE(word(status), LiveCaptureWord::noAudio);
}

TEST(RecordingPhaseKind, OnlyTheThreeRecordingPhasesAreOtherThanIdle)
{
    struct Case {
        SessionPhase phase;
        RecordingPhaseKind kind;
    };
    const std::array cases{
        Case{SessionPhase::signedOut(), RecordingPhaseKind::idle},
        Case{SessionPhase::signingIn(), RecordingPhaseKind::idle},
        Case{SessionPhase::noAccess(QStringLiteral("x")), RecordingPhaseKind::idle},
        Case{SessionPhase::orgPicking({}, {}), RecordingPhaseKind::idle},
        Case{SessionPhase::ready({}, {}), RecordingPhaseKind::idle},
        Case{SessionPhase::startingRecording(), RecordingPhaseKind::starting},
        Case{SessionPhase::recording(QStringLiteral("s"), QStringLiteral("i")), RecordingPhaseKind::recording},
        Case{SessionPhase::finishing(), RecordingPhaseKind::finishing},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.phase.kind()));
        EXPECT_EQ(recordingPhaseKind(c.phase), c.kind);
    }
}

TEST(RecordingStatus, TheControlsStatusFollowsTheSessionPhaseAndThePausedFlag)
{
    // The two rules composed, as the application model derives its controls.
    struct Case {
        SessionPhase phase;
        bool isPaused;
        RecordingStatus status;
    };
    // The flag matters only while recording, which is why that phase appears with both values. In
    // the other rows that set it, it must change nothing: finishing with the flag set is still
    // finishing, not paused.
    const std::array cases{
        Case{SessionPhase::ready({}, {}), true, RecordingStatus::idle},
        Case{SessionPhase::signingIn(), false, RecordingStatus::idle},
        Case{SessionPhase::startingRecording(), true, RecordingStatus::starting},
        Case{SessionPhase::recording(QStringLiteral("s"), QStringLiteral("i")), false, RecordingStatus::recording},
        Case{SessionPhase::recording(QStringLiteral("s"), QStringLiteral("i")), true, RecordingStatus::paused},
        Case{SessionPhase::finishing(), true, RecordingStatus::finishing},
    };
    for (const Case& c : cases) {
        // Packs the phase kind and the flag into one number, with the flag in the lowest bit. The
        // two recording rows share a phase kind, so the kind alone could not tell them apart.
        SCOPED_TRACE(int(c.phase.kind()) * 2 + int(c.isPaused));
        EXPECT_EQ(recordingStatusFrom(recordingPhaseKind(c.phase), c.isPaused), c.status);
    }
}
