/*
 * Derives actions, retry rules and a guidance sentence from a session's presentation state.
 * Several answers rest on the vocabulary entry from describe, so changing a state's tone or
 * needs-you flag there also changes the results here. A missing state gives false or none
 * throughout.
 */
#include "OrvaneClient/Presentation/PresentationGuidance.h"

#include "OrvaneClient/Presentation/VocabularyEntry.h"

#include <QCoreApplication>

using namespace Qt::StringLiterals;

namespace orvane {

bool PresentationGuidance::offersAction(const std::optional<PresentationState>& state, bool canResumeHere, bool canRetryInput)
{
    // The vocabulary flag is the gate, and the two capability flags can only narrow it: a state
    // without a needs-you action is refused even when both are true.
    if (!state || !describe(*state).needsYouAction)
        return false;
    switch (*state) {
    case PresentationState::paused:
        return canResumeHere;
    case PresentationState::captureFailed:
    case PresentationState::transcriptionFailed:
        return canRetryInput;
    case PresentationState::recording:
    case PresentationState::transcribing:
    case PresentationState::chooseTemplate:
    case PresentationState::needsDetails:
    case PresentationState::generating:
    case PresentationState::readyToGenerate:
    case PresentationState::ready:
    case PresentationState::noteFailed:
    case PresentationState::cancelled:
    case PresentationState::audioDeleted:
    case PresentationState::empty:
        break;
    }
    return true;
}

bool PresentationGuidance::waitsBeforeNoteRetry(const std::optional<PresentationState>& state)
{
    if (!state)
        return false;
    // Paused is named separately, so it waits whatever tone its vocabulary entry has.
    return *state == PresentationState::paused || describe(*state).tone == Tone::live;
}

std::optional<QString> PresentationGuidance::emptyNote(const std::optional<PresentationState>& state)
{
    if (!state)
        return std::nullopt;
    // Empty and chooseTemplate are answered before the vocabulary is read, so their sentences
    // appear even if their entries ask for an action.
    if (*state == PresentationState::empty)
        return QCoreApplication::translate("PresentationGuidance",
                                           "Det kom ingen lyd med i dette opptaket, så det er ingenting å lage notat fra.");
    if (*state == PresentationState::chooseTemplate)
        return QCoreApplication::translate("PresentationGuidance",
                                           "Dette opptaket har ingen notat ennå. Teksten er tatt vare på.");
    const VocabularyEntry entry = describe(*state);
    // Tested before the tone, so a live state that needs the user does not promise that the note
    // will come by itself.
    if (entry.needsYouAction)
        return std::nullopt;
    if (entry.tone == Tone::live)
        return QCoreApplication::translate("PresentationGuidance", "Notatet kommer av seg selv når dette er ferdig.");
    return std::nullopt;
}

std::optional<RetryAxis> PresentationGuidance::retryAxis(const std::optional<PresentationState>& state)
{
    // Comparing an empty optional with a state is false, so a missing state passes both tests and
    // gives none.
    if (state == PresentationState::captureFailed || state == PresentationState::transcriptionFailed)
        return RetryAxis::input;
    if (state == PresentationState::noteFailed)
        return RetryAxis::note;
    return std::nullopt;
}

} // namespace orvane
