/*
 * Checks what ComposerLifecycle answers for a table of session phases, each paired with the
 * session the composer started and the session it now shows. The lifecycle holds the started id
 * alone; phase and composer session are passed in with the calls, so rows share no state. Four
 * answers are compared per row, because they follow different rules and can disagree for the same
 * phase.
 */
#include "OrvaneAppCore/Stores/ComposerLifecycle.h"

#include <gtest/gtest.h>

#include <array>

using namespace Qt::StringLiterals;

namespace orvane {
namespace {

SessionPhase ready()
{
    return SessionPhase::ready({}, {});
}

TEST(ComposerLifecycle, FollowsTheRecordingTheComposerStarted)
{
    struct Case {
        const char* name;
        SessionPhase phase;
        std::optional<QString> started;
        std::optional<QString> composer;
        // True needs the started id to equal the recording's session. With nothing started, a
        // recording of s1 in composer s1 is not its own, although the footer still shows it as
        // recording.
        bool ownRecording;
        // While finishing, a composer session is enough, even before a started id is known. Once
        // ready, the started id must also equal the composer's: s2 against s1 gives false.
        bool finishingOrDone;
        ComposerFooter footer;
        // Expected in the ready phase when a started id exists, even another composer's. Finishing
        // with s1 started must keep the pointer.
        bool clearsPointer;
    };
    const std::optional<QString> s1 = u"s1"_s;
    const std::optional<QString> none;
    const std::array cases{
        Case{"ready after its own recording", ready(), s1, s1, false, true, ComposerFooter::done, true},
        Case{"ready before it started one", ready(), none, s1, false, false, ComposerFooter::idle, false},
        Case{"ready after another composer's recording", ready(), u"s2"_s, s1, false, false, ComposerFooter::idle, true},
        Case{"ready with no composer session", ready(), s1, none, false, false, ComposerFooter::idle, true},
        Case{"finishing before it knows its session", SessionPhase::finishing(), none, s1, false, true, ComposerFooter::done,
             false},
        Case{"finishing with no composer session", SessionPhase::finishing(), s1, none, false, false, ComposerFooter::idle,
             false},
        Case{"its own recording", SessionPhase::recording(u"s1"_s, u"i1"_s), s1, s1, true, false, ComposerFooter::recording,
             false},
        Case{"another session's recording", SessionPhase::recording(u"s2"_s, u"i2"_s), s1, s1, false, false, ComposerFooter::idle,
             false},
        Case{"a recording it did not start, started from the composer", SessionPhase::recording(u"s1"_s, u"i1"_s), none, s1,
             false, false, ComposerFooter::recording, false},
        Case{"starting", SessionPhase::startingRecording(), none, none, false, false, ComposerFooter::starting, false},
        Case{"starting after a recording", SessionPhase::startingRecording(), s1, s1, false, false, ComposerFooter::starting,
             false},
        Case{"signed out", SessionPhase::signedOut(), s1, s1, false, false, ComposerFooter::idle, false},
        Case{"signing in", SessionPhase::signingIn(), s1, s1, false, false, ComposerFooter::idle, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ComposerLifecycle lifecycle{c.started};
        EXPECT_EQ(lifecycle.isOwnRecording(c.phase), c.ownRecording);
        EXPECT_EQ(lifecycle.isFinishingOrDone(c.phase, c.composer), c.finishingOrDone);
        EXPECT_EQ(lifecycle.footer(c.phase, c.composer), c.footer);
        EXPECT_EQ(lifecycle.shouldClearPointerOnTeardown(c.phase), c.clearsPointer);
    }
}

} // namespace
} // namespace orvane
