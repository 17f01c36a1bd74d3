// The presentation rules of a session-list row; the row itself is a wire type.
#include "OrvaneClient/Presentation/RecordingPresentation.h"
#include "OrvaneClient/Wire/SessionListItem.h"

namespace orvane {

namespace {
// None both when the row has no primary input and when that input has no origin.
std::optional<QString> primaryOrigin(const SessionListItem& row)
{
    return row.primaryInput ? row.primaryInput->origin : std::nullopt;
}
} // namespace

// Works out first where the recording runs, then lets that override the notes.
SessionDetailChoice::Surface SessionListItem::detailSurface(const QString& viewingOrigin) const
{
    const RecordingPresentation recording =
        RecordingPresentation::forSession(presentation.state, primaryOrigin(*this), viewingOrigin, presentation.needsYou);
    return SessionDetailChoice::forState(presentation.state, !notes.isEmpty(), recording);
}

// Does not check that the session is paused; the answer has meaning only for one that is.
ResumeAffordance SessionListItem::resumeAffordance(const QString& viewingOrigin) const
{
    return ResumeAffordance::forPaused(primaryOrigin(*this), viewingOrigin);
}

// The viewing client plays no part: a paused session with a primary input qualifies from any
// origin.
bool SessionListItem::canFinalizeRecording(const QString& /*viewingOrigin*/) const
{
    return primaryInput.has_value() && presentation.state == PresentationState::paused;
}

} // namespace orvane
