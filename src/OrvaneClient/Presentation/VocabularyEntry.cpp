#include "OrvaneClient/Presentation/VocabularyEntry.h"

namespace orvane {

VocabularyEntry describe(PresentationState state)
{
    switch (state) {
    case PresentationState::recording: return {QStringLiteral("Tar opp"), Tone::live};
    case PresentationState::paused: return {QStringLiteral("Pauset"), Tone::waiting};
    case PresentationState::transcribing: return {QStringLiteral("Skriver ut lyden"), Tone::live};
    case PresentationState::chooseTemplate: return {QStringLiteral("Venter på mal"), Tone::waiting};
    case PresentationState::needsDetails: return {QStringLiteral("Trenger detaljer"), Tone::waiting};
    case PresentationState::generating: return {QStringLiteral("Lager notat"), Tone::live};
    case PresentationState::readyToGenerate: return {QStringLiteral("Klar til å generere"), Tone::waiting};
    case PresentationState::ready: return {QStringLiteral("Klar"), Tone::done};
    case PresentationState::captureFailed: return {QStringLiteral("Opptaket feilet"), Tone::failed};
    case PresentationState::transcriptionFailed: return {QStringLiteral("Utskriften feilet"), Tone::failed};
    case PresentationState::noteFailed: return {QStringLiteral("Notatet feilet"), Tone::failed};
    case PresentationState::cancelled: return {QStringLiteral("Avbrutt"), Tone::muted};
    case PresentationState::audioDeleted: return {QStringLiteral("Lyden er slettet"), Tone::muted};
    case PresentationState::empty: return {QStringLiteral("Tomt opptak"), Tone::muted};
    }
    return describe(std::nullopt);
}

VocabularyEntry describe(const std::optional<PresentationState>& state)
{
    if (state)
        return describe(*state);
    return {QStringLiteral("Ukjent"), Tone::muted};
}

} // namespace orvane
