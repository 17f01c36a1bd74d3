#include "OrvaneDesktopAppCore/RecordingBannerRule.h"

#include "OrvaneClient/Wire/WireText.h"

namespace orvane {

namespace {

bool showsSession(const std::optional<QString>& sessionID, bool notesSectionSelected,
                  const std::optional<QString>& selectedNoteSessionID)
{
    return sessionID && notesSectionSelected && selectedNoteSessionID &&
           WireText::canonicallyEqual(*selectedNoteSessionID, *sessionID);
}

// None for a state that needs no banner: settled, failed or never known.
std::optional<PostStopWord> postStopWord(const std::optional<PresentationState>& finishedState)
{
    if (!finishedState)
        return std::nullopt;
    switch (*finishedState) {
    case PresentationState::recording:
    case PresentationState::paused: return PostStopWord::settling();
    case PresentationState::transcribing:
    case PresentationState::chooseTemplate:
    case PresentationState::needsDetails:
    case PresentationState::generating:
    case PresentationState::readyToGenerate: return PostStopWord::forState(*finishedState);
    case PresentationState::ready:
    case PresentationState::captureFailed:
    case PresentationState::transcriptionFailed:
    case PresentationState::noteFailed:
    case PresentationState::cancelled:
    case PresentationState::audioDeleted:
    case PresentationState::empty: break;
    }
    return std::nullopt;
}

} // namespace

RecordingBannerRule::Phase RecordingBannerRule::phase(const SessionPhase& sessionPhase)
{
    using Kind = SessionPhase::Kind;
    switch (sessionPhase.kind()) {
    case Kind::startingRecording: return Phase::startingRecording;
    case Kind::recording: return Phase::recording;
    case Kind::finishing: return Phase::finishing;
    case Kind::signedOut:
    case Kind::signingIn:
    case Kind::noAccess:
    case Kind::orgPicking:
    case Kind::ready: break;
    }
    return Phase::idle;
}

RecordingBannerRule::Bar RecordingBannerRule::bar(Phase phase, const std::optional<PresentationState>& finishedState,
                                                  const std::optional<QString>& activeRecordingSessionID,
                                                  const std::optional<QString>& lastFinishedSessionID,
                                                  bool notesSectionSelected,
                                                  const std::optional<QString>& selectedNoteSessionID)
{
    if (phase != Phase::idle) {
        if (showsSession(activeRecordingSessionID, notesSectionSelected, selectedNoteSessionID))
            return Bar::hidden();
        return Bar::live();
    }
    const std::optional<PostStopWord> word = postStopWord(finishedState);
    if (!word || showsSession(lastFinishedSessionID, notesSectionSelected, selectedNoteSessionID))
        return Bar::hidden();
    return Bar::postStop(*word);
}

} // namespace orvane
