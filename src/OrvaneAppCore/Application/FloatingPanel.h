#pragma once

#include "OrvaneAudioCore/DismissalTracker.h"
#include "OrvaneAudioCore/PillPlacement.h"
#include "OrvaneClient/Config/OrvaneEnvironment.h"
#include "OrvaneClient/Presentation/CaptureSourceWarning.h"
#include "OrvaneDesktopAudioCore/MeetingDetection/MeetingDetection.h"

#include <QDateTime>
#include <QString>

#include <cstdint>
#include <functional>
#include <optional>

namespace orvane {

// The floating panel over every window, as the application model drives it:
// it shows at most one thing at a time, a meeting offer, the recording pill,
// the meeting-ended prompt or the finishing pill. The panel's own windows,
// placement and offer rules live with the views; the model only says what
// to show and answers the panel's questions through its callbacks.
class FloatingPanel {
public:
    struct Mode {
        enum class Kind { offer, finishing, recording, recordingEnded };

        Kind kind = Kind::recording;
        // The offered process; only for offer.
        std::int32_t pid = 0;

        static Mode offer(std::int32_t pid) { return {Kind::offer, pid}; }
        static Mode finishing() { return {Kind::finishing, 0}; }
        static Mode recording() { return {Kind::recording, 0}; }
        static Mode recordingEnded() { return {Kind::recordingEnded, 0}; }

        friend bool operator==(const Mode&, const Mode&) = default;
    };

    // What the panel asks of the model and what its buttons do; filled by
    // the model, each holding the model weakly.
    struct Callbacks {
        std::function<void(const MeetingDetection&)> onAccepted;
        std::function<void()> onStopRecordingTapped;
        std::function<void()> onOpenRecordingTapped;
        std::function<bool()> isRecording;
        std::function<PillPlacement()> placement;
        std::function<OrvaneEnvironment()> currentEnvironment;
    };

    // The recording pill reads these on every tick; nothing is pushed to it.
    struct RecordingPill {
        QDateTime startTime;
        std::function<bool()> paused;
        std::function<bool()> capturing;
        // Seconds.
        std::function<double()> elapsed;
        std::function<double()> level;
        // The local queue cannot keep the recording's audio: the warning
        // the user must see wherever the recording shows.
        std::function<std::optional<QString>()> storageWarning;
        // What of the recording's sources is gone for now.
        std::function<CaptureSourceWarning::Sources()> captureSources;
        std::function<void()> togglePause;
        std::function<void()> stop;
        std::function<void()> open;
    };

    struct FinishingPill {
        // The current post-stop step's label, none before a stop.
        std::function<std::optional<QString>()> message;
    };

    struct MeetingEndedPrompt {
        QString displayName;
        std::function<void()> onContinue;
        std::function<void()> onStop;
    };

    virtual ~FloatingPanel() = default;

    virtual Callbacks& callbacks() = 0;
    // Whether a panel window exists (shown or hidden).
    virtual bool hasPanel() const = 0;
    virtual std::optional<std::int32_t> currentPid() const = 0;
    virtual std::optional<Mode> currentMode() const = 0;
    virtual void setCurrent(std::optional<std::int32_t> pid, std::optional<Mode> mode) = 0;
    virtual DismissalTracker& dismissals() = 0;

    // Shows the offer unless a recording is live, the process was dismissed
    // or its offer already shows.
    virtual void offer(const MeetingDetection& detection) = 0;
    // Hides whatever shows, forgets the process and the mode.
    virtual void hide() = 0;
    // Places the existing panel from the placement answer.
    virtual void position() = 0;
    virtual void present(const RecordingPill& pill) = 0;
    virtual void present(const FinishingPill& pill) = 0;
    virtual void present(const MeetingEndedPrompt& prompt) = 0;

protected:
    FloatingPanel() = default;
    FloatingPanel(const FloatingPanel&) = default;
    FloatingPanel& operator=(const FloatingPanel&) = default;
};

} // namespace orvane
