#pragma once

#include "OrvaneClient/Presentation/ProofNoteState.h"

namespace orvane {

// The trial note and whether the step may stop polling.
struct ProofState {
    ProofNoteState note;
    bool isSettled = false;

    friend bool operator==(const ProofState&, const ProofState&) = default;
};

} // namespace orvane
