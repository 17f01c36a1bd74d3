#include "OrvaneDesktopAppCore/RecordingBannerRule.h"

#include "OrvaneClient/Presentation/PostStopPresentation.h"
#include "OrvaneClient/Wire/WireText.h"

namespace orvane {

namespace {

bool showsSession(const std::optional<QString>& sessionID, bool notesSectionSelected,
                  const std::optional<QString>& selectedNoteSessionID)
{
    return sessionID && notesSectionSelected && selectedNoteSessionID &&
           WireText::canonicallyEqual(*selectedNoteSessionID, *sessionID);
}

} // namespace

RecordingBannerRule::Phase RecordingBannerRule::phase(const SessionPhase& sessionPhase)
{
    using Kind = SessionPhase::Kind;
    switch (sessionPhase.kind()) {
    case Kind::startingRecording:
        return Phase::startingRecording;
    case Kind::recording:
        return Phase::recording;
    case Kind::finishing:
        return Phase::finishing;
    case Kind::signedOut:
    case Kind::signingIn:
    case Kind::noAccess:
    case Kind::orgPicking:
    case Kind::ready:
        break;
    }
    return Phase::idle;
}

RecordingBannerRule::Bar RecordingBannerRule::bar(Phase phase, const std::optional<PresentationState>& finishedState,
                                                  const std::optional<QString>& activeRecordingSessionID,
                                                  const std::optional<QString>& lastFinishedSessionID, bool notesSectionSelected,
                                                  const std::optional<QString>& selectedNoteSessionID)
{
    if (phase != Phase::idle) {
        if (showsSession(activeRecordingSessionID, notesSectionSelected, selectedNoteSessionID))
            return Bar::hidden();
        return Bar::live();
    }
    // None for a state that needs no banner: settled, failed or never known.
    const std::optional<PostStopWord> word = PostStopPresentation::word(finishedState);
    if (!word || showsSession(lastFinishedSessionID, notesSectionSelected, selectedNoteSessionID))
        return Bar::hidden();
    return Bar::postStop(*word);
}

} // namespace orvane
