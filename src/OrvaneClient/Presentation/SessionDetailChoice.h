#pragma once

#include "OrvaneClient/Presentation/PresentationState.h"

#include <QString>

#include <optional>

namespace orvane {

class RecordingPresentation;

// Which surface the session detail opens.
struct SessionDetailChoice {
    enum class Surface {
        // The session's notes.
        note,
        // The composer, where notes are made.
        compose,
        // Why the session failed.
        failure,
    };

    // Notes win over every state, a failed one included.
    static Surface forState(const std::optional<PresentationState>& state, bool hasNote);
    // A recording that runs or waits on another device opens the composer
    // even when the session has notes.
    static Surface forState(const std::optional<PresentationState>& state, bool hasNote,
                            const RecordingPresentation& recordingPresentation);
    // "note", "compose" or "failure", for the views.
    static QString name(Surface surface);
};

} // namespace orvane
