#pragma once

#include "OrvaneAppCore/Application/FloatingPanel.h"

namespace orvane {

// The floating panel of a process without windows (the test programs, a
// model built before the views): it keeps the panel's state and its offer
// rule, and shows nothing.
class HeadlessFloatingPanel final : public FloatingPanel {
public:
    Callbacks& callbacks() override { return m_callbacks; }
    bool hasPanel() const override { return false; }
    std::optional<std::int32_t> currentPid() const override { return m_pid; }
    std::optional<Mode> currentMode() const override { return m_mode; }
    void setCurrent(std::optional<std::int32_t> pid, std::optional<Mode> mode) override
    {
        m_pid = pid;
        m_mode = mode;
    }
    DismissalTracker& dismissals() override { return m_dismissals; }
    void offer(const MeetingDetection& detection) override;
    void hide() override { setCurrent(std::nullopt, std::nullopt); }
    void position() override {}
    void present(const RecordingPill&) override {}
    void present(const FinishingPill&) override {}
    void present(const MeetingEndedPrompt&) override {}

private:
    Callbacks m_callbacks;
    std::optional<std::int32_t> m_pid;
    std::optional<Mode> m_mode;
    DismissalTracker m_dismissals;
};

} // namespace orvane
