#pragma once

#include "OrvaneClient/Presentation/ProofNoteState.h"
#include "OrvaneClient/Presentation/ProofState.h"
#include "OrvaneClient/Presentation/StatusBadge.h"

#include <optional>

namespace orvane {

struct NoteContent;

// What the onboarding trial step shows while and after its note is made.
struct ProofPresentation {
    // content: the trial session's note as last fetched; none before the
    // first fetch. Without a template no note is expected and the note is
    // ignored.
    static ProofState state(bool usedTemplate, const std::optional<NoteContent>& content);
    static StatusBadge badge(const ProofNoteState& note);
};

} // namespace orvane
