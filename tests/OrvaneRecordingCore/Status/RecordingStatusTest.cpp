#include "OrvaneRecordingCore/Coordinator/RecordingPhaseKind.h"
#include "OrvaneRecordingCore/Status/RecordingStatus.h"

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
        PhaseKind phase;
        RecordingPhaseKind kind;
    };
    const std::array cases{
        Case{PhaseKind::signedOut, RecordingPhaseKind::idle},
        Case{PhaseKind::signingIn, RecordingPhaseKind::idle},
        Case{PhaseKind::noAccess, RecordingPhaseKind::idle},
        Case{PhaseKind::orgPicking, RecordingPhaseKind::idle},
        Case{PhaseKind::ready, RecordingPhaseKind::idle},
        Case{PhaseKind::startingRecording, RecordingPhaseKind::starting},
        Case{PhaseKind::recording, RecordingPhaseKind::recording},
        Case{PhaseKind::finishing, RecordingPhaseKind::finishing},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.phase));
        EXPECT_EQ(recordingPhaseKind(c.phase), c.kind);
    }
}

TEST(RecordingStatus, TheControlsStatusFollowsTheSessionPhaseAndThePausedFlag)
{
    // The two rules composed, as the application model derives its controls.
    struct Case {
        PhaseKind phase;
        bool isPaused;
        RecordingStatus status;
    };
    const std::array cases{
        Case{PhaseKind::ready, true, RecordingStatus::idle},
        Case{PhaseKind::signingIn, false, RecordingStatus::idle},
        Case{PhaseKind::startingRecording, true, RecordingStatus::starting},
        Case{PhaseKind::recording, false, RecordingStatus::recording},
        Case{PhaseKind::recording, true, RecordingStatus::paused},
        Case{PhaseKind::finishing, true, RecordingStatus::finishing},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.phase) * 2 + int(c.isPaused));
        EXPECT_EQ(recordingStatusFrom(recordingPhaseKind(c.phase), c.isPaused), c.status);
    }
}
