/*
 * The session states, a list for looping over them, and the conversions to and from their raw
 * texts. Both conversions rely on the enumerators counting up from 0 without gaps.
 */
#pragma once

#include <QString>

#include <array>
#include <optional>

namespace orvane {

// The server's session states; a text matches only its exact raw value.
enum class PresentationState {
    // A new state needs its raw text at the same position in the rawValues table and an entry in
    // allPresentationStates, and both array sizes raised from 14.
    recording,
    paused,
    transcribing,
    chooseTemplate,
    needsDetails,
    generating,
    readyToGenerate,
    ready,
    captureFailed,
    transcriptionFailed,
    noteFailed,
    cancelled,
    audioDeleted,
    empty,
};

// Every state in declaration order.
inline constexpr std::array<PresentationState, 14> allPresentationStates{
    PresentationState::recording,           PresentationState::paused,       PresentationState::transcribing,
    PresentationState::chooseTemplate,      PresentationState::needsDetails, PresentationState::generating,
    PresentationState::readyToGenerate,     PresentationState::ready,        PresentationState::captureFailed,
    PresentationState::transcriptionFailed, PresentationState::noteFailed,   PresentationState::cancelled,
    PresentationState::audioDeleted,        PresentationState::empty,
};

struct PresentationStates {
    // None for a text that is in no table entry, so callers must handle an unknown state.
    static std::optional<PresentationState> fromRawValue(const QString& text);
    static QString rawValue(PresentationState state);
};

} // namespace orvane
