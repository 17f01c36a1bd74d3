#pragma once

#include "OrvaneClient/Presentation/PresentationState.h"
#include "OrvaneClient/Presentation/Tone.h"

#include <QString>

#include <optional>

namespace orvane {

// The wording of one session state, the same in every view that shows it.
struct VocabularyEntry {
    QString label;
    Tone tone = Tone::muted;
    // The action the user is asked to take; none when the state asks
    // nothing of the user.
    std::optional<QString> needsYouAction;

    friend bool operator==(const VocabularyEntry&, const VocabularyEntry&) = default;
};

VocabularyEntry describe(PresentationState state);
// An absent state is one this client does not know: "Ukjent", muted.
VocabularyEntry describe(const std::optional<PresentationState>& state);

} // namespace orvane
