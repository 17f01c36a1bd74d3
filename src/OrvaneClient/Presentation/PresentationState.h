#pragma once

#include <QString>

#include <optional>

namespace orvane {

// The server's session states; a text matches only its exact raw value.
enum class PresentationState {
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

struct PresentationStates {
    static std::optional<PresentationState> fromRawValue(const QString& text);
    static QString rawValue(PresentationState state);
};

} // namespace orvane
