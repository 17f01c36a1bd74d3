#pragma once

#include "OrvaneClient/Auth/SessionPhase.h"

#include <QString>

#include <optional>

namespace orvane {

// The footer a composer pane shows.
enum class ComposerFooter {
    // The start action.
    idle,
    // The recording is being started.
    starting,
    // The composer's recording runs.
    recording,
    // The composer's recording has ended.
    done,
};

// Follows the recording that one composer pane started, against the
// application's session phase and the session whose recording the composer
// started (the application model's composer session id). The pane holds it
// as view state.
struct ComposerLifecycle {
    // The session whose recording this composer started; none before it has
    // started one.
    std::optional<QString> startedSessionID;

    bool isOwnRecording(const SessionPhase& phase) const;
    bool isFinishingOrDone(const SessionPhase& phase, const std::optional<QString>& composerSessionID) const;
    ComposerFooter footer(const SessionPhase& phase, const std::optional<QString>& composerSessionID) const;
    // Whether the pane, going away, clears the application's composer session id.
    bool shouldClearPointerOnTeardown(const SessionPhase& phase) const;

    friend bool operator==(const ComposerLifecycle&, const ComposerLifecycle&) = default;
};

} // namespace orvane
