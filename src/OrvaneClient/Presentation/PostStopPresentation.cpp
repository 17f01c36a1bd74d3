/*
 * Reduces the server's state for a stopped recording to what the post-stop display needs.
 */
#include "OrvaneClient/Presentation/PostStopPresentation.h"

namespace orvane {

std::optional<PostStopWord> PostStopPresentation::word(const std::optional<PresentationState>& state)
{
    // None here means there is nothing to show, which differs from the settling word, a present
    // value whose own state is empty.
    if (!state)
        return std::nullopt;
    switch (*state) {
    // The server can lag behind the stop, so a state that still says running or paused is shown as
    // settling instead of being repeated to the user.
    case PresentationState::recording:
    case PresentationState::paused:
        return PostStopWord::settling();
    case PresentationState::transcribing:
    case PresentationState::chooseTemplate:
    case PresentationState::needsDetails:
    case PresentationState::generating:
    case PresentationState::readyToGenerate:
        return PostStopWord::forState(*state);
    case PresentationState::ready:
    case PresentationState::captureFailed:
    case PresentationState::transcriptionFailed:
    case PresentationState::noteFailed:
    case PresentationState::cancelled:
    case PresentationState::audioDeleted:
    case PresentationState::empty:
        break;
    }
    return std::nullopt;
}

} // namespace orvane
