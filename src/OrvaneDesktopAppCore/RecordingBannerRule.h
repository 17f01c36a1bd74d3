#pragma once

#include "OrvaneClient/Presentation/PostStopWord.h"
#include "OrvaneClient/Presentation/PresentationState.h"
#include "OrvaneRecordingCore/Coordinator/RecordingPhaseKind.h"

#include <QString>

#include <optional>

namespace orvane {

// Whether the main window shows the recording banner, and in which form.
struct RecordingBannerRule {
    using Phase = RecordingPhaseKind;

    struct Bar {
        enum class Kind {
            // A finished recording whose processing is still under way.
            postStop,
            hidden,
            // The recording in progress.
            live,
        };

        Kind kind = Kind::hidden;
        // Set only for postStop.
        std::optional<PostStopWord> word;

        static Bar postStop(PostStopWord postStopWord) { return {Kind::postStop, postStopWord}; }
        static Bar hidden() { return {Kind::hidden, std::nullopt}; }
        static Bar live() { return {Kind::live, std::nullopt}; }

        friend bool operator==(const Bar&, const Bar&) = default;
    };

    // The banner hides whenever the notes section already shows the session
    // concerned, and after a stop as soon as the finished session settles.
    static Bar bar(Phase phase, const std::optional<PresentationState>& finishedState,
                   const std::optional<QString>& activeRecordingSessionID, const std::optional<QString>& lastFinishedSessionID,
                   bool notesSectionSelected, const std::optional<QString>& selectedNoteSessionID);
};

} // namespace orvane
