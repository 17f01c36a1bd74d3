#include "OrvaneClient/Presentation/VocabularyEntry.h"

using namespace Qt::StringLiterals;

namespace orvane {

VocabularyEntry describe(PresentationState state)
{
    const auto entry = [](QString label, Tone tone, std::optional<QString> action = std::nullopt) {
        return VocabularyEntry{std::move(label), tone, std::move(action)};
    };
    switch (state) {
    case PresentationState::recording:
        return entry(u"Tar opp"_s, Tone::live);
    case PresentationState::paused:
        return entry(u"Pauset"_s, Tone::waiting, u"Fortsett"_s);
    case PresentationState::transcribing:
        return entry(u"Skriver ut lyden"_s, Tone::live);
    case PresentationState::chooseTemplate:
        return entry(u"Venter på mal"_s, Tone::waiting, u"Velg mal"_s);
    case PresentationState::needsDetails:
        return entry(u"Trenger detaljer"_s, Tone::waiting, u"Fyll ut"_s);
    case PresentationState::generating:
        return entry(u"Lager notat"_s, Tone::live);
    case PresentationState::readyToGenerate:
        return entry(u"Klar til å generere"_s, Tone::waiting, u"Generer"_s);
    case PresentationState::ready:
        return entry(u"Klar"_s, Tone::done);
    case PresentationState::captureFailed:
        return entry(u"Opptaket feilet"_s, Tone::failed, u"Prøv igjen"_s);
    case PresentationState::transcriptionFailed:
        return entry(u"Utskriften feilet"_s, Tone::failed, u"Prøv igjen"_s);
    case PresentationState::noteFailed:
        return entry(u"Notatet feilet"_s, Tone::failed, u"Generer på nytt"_s);
    case PresentationState::cancelled:
        return entry(u"Avbrutt"_s, Tone::muted);
    case PresentationState::audioDeleted:
        return entry(u"Lyden er slettet"_s, Tone::muted);
    case PresentationState::empty:
        return entry(u"Tomt opptak"_s, Tone::muted);
    }
    return describe(std::nullopt);
}

VocabularyEntry describe(const std::optional<PresentationState>& state)
{
    if (state)
        return describe(*state);
    return {u"Ukjent"_s, Tone::muted, std::nullopt};
}

} // namespace orvane
