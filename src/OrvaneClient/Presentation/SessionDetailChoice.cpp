/*
 * Chooses what the session detail opens, in falling priority: a remote recording, existing notes,
 * a failure, then the composer. The longer overload tests only the first and leaves the rest to
 * the shorter one.
 */
#include "OrvaneClient/Presentation/SessionDetailChoice.h"

#include "OrvaneClient/Presentation/RecordingPresentation.h"

namespace orvane {

SessionDetailChoice::Surface SessionDetailChoice::forState(const std::optional<PresentationState>& state, bool hasNote)
{
    if (hasNote)
        return Surface::note;
    // A failed note is not listed here, so without any note that state opens the composer, as does
    // an unknown state.
    if (state == PresentationState::captureFailed || state == PresentationState::transcriptionFailed)
        return Surface::failure;
    return Surface::compose;
}

SessionDetailChoice::Surface SessionDetailChoice::forState(const std::optional<PresentationState>& state, bool hasNote,
                                                           const RecordingPresentation& recordingPresentation)
{
    if (recordingPresentation.isRemote())
        return Surface::compose;
    return forState(state, hasNote);
}

QString SessionDetailChoice::name(Surface surface)
{
    switch (surface) {
    case Surface::note:
        return QStringLiteral("note");
    case Surface::compose:
        return QStringLiteral("compose");
    case Surface::failure:
        return QStringLiteral("failure");
    }
    // Reached only by a value outside the enum.
    return {};
}

} // namespace orvane
