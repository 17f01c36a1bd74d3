/*
 * Records each call in public fields that tests read directly. Whatever is presented is stored
 * first and then goes through show(), which sets what is showing and counts the presentation.
 * hide() clears the showing state, pid and mode but keeps the stored values and the offers for
 * later checks.
 */
#pragma once

#include "OrvaneAppCore/Application/FloatingPanel.h"

#include <optional>
#include <vector>

namespace orvane::test {

// The floating panel without windows: it keeps what it was told to show and
// follows the offer rule of the real one.
class FakePanel final : public FloatingPanel {
public:
    enum class Showing { nothing, offer, recordingPill, finishingPill, meetingEnded };

    Callbacks& callbacks() override { return m_callbacks; }
    // Stays true after hide(), which does not touch it.
    bool hasPanel() const override { return exists; }
    std::optional<std::int32_t> currentPid() const override { return pid; }
    std::optional<Mode> currentMode() const override { return mode; }
    void setCurrent(std::optional<std::int32_t> newPid, std::optional<Mode> newMode) override
    {
        pid = newPid;
        mode = newMode;
    }
    DismissalTracker& dismissals() override { return tracker; }

    void offer(const MeetingDetection& detection) override
    {
        // Refuses while recording, for a dismissed pid, and when this pid's offer is already
        // current, so repeating an offer for pid 42 adds nothing to offers. The callback may be
        // unset, hence the test before the call.
        if ((m_callbacks.isRecording && m_callbacks.isRecording()) || tracker.isDismissed(detection.pid) ||
            mode == Mode::offer(detection.pid))
            return;
        offers.push_back(detection);
        pid = detection.pid;
        mode = Mode::offer(detection.pid);
        show(Showing::offer);
    }
    void hide() override
    {
        ++hides;
        showing = Showing::nothing;
        pid.reset();
        mode.reset();
    }
    void position() override { ++positions; }
    // Leaves pid and mode alone, unlike offer(); setCurrent() is there for that.
    void present(const RecordingPill& value) override
    {
        pill = value;
        show(Showing::recordingPill);
    }
    void present(const FinishingPill& value) override
    {
        finishing = value;
        show(Showing::finishingPill);
    }
    void present(const MeetingEndedPrompt& value) override
    {
        ended = value;
        ++endedPrompts;
        show(Showing::meetingEnded);
    }

    // The user dismisses the offer that shows.
    void dismiss()
    {
        // Must come before hide(), which resets pid. Afterwards offer() refuses this pid.
        if (pid)
            tracker.markDismissed(*pid);
        hide();
    }

    Showing showing = Showing::nothing;
    bool exists = false;
    std::optional<std::int32_t> pid;
    std::optional<Mode> mode;
    DismissalTracker tracker;
    std::vector<MeetingDetection> offers;
    std::optional<RecordingPill> pill;
    std::optional<FinishingPill> finishing;
    std::optional<MeetingEndedPrompt> ended;
    int endedPrompts = 0;
    int hides = 0;
    int positions = 0;
    int presentations = 0;

private:
    void show(Showing what)
    {
        showing = what;
        exists = true;
        ++presentations;
    }

    Callbacks m_callbacks;
};

} // namespace orvane::test
