/*
 * Decides which banner the main window shows. Any phase other than idle concerns the active
 * recording; idle concerns the last finished one, and only if its state still yields a post-stop
 * word. In both cases the banner gives way when that session is already open in the notes section.
 */
#include "OrvaneDesktopAppCore/RecordingBannerRule.h"

#include "OrvaneClient/Presentation/PostStopPresentation.h"
#include "OrvaneClient/Wire/WireText.h"

namespace orvane {

namespace {

// A missing id on either side counts as not shown, so a recording without a session id yet still
// gets its live banner.
bool showsSession(const std::optional<QString>& sessionID, bool notesSectionSelected,
                  const std::optional<QString>& selectedNoteSessionID)
{
    return sessionID && notesSectionSelected && selectedNoteSessionID &&
           WireText::canonicallyEqual(*selectedNoteSessionID, *sessionID);
}

} // namespace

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
