/*
 * Gives each session state its label, its tone and, where the user is asked to act, an action
 * word. The overload for an optional state forwards a present value to the switch and words the
 * unknown case itself; the switch falls back to that overload, so the unknown wording is kept in
 * one place. StatusPresentation::anyNonTerminal reads the tone from here, so giving a state the
 * live tone also makes its rows count as live there.
 */
#include "OrvaneClient/Presentation/VocabularyEntry.h"

#include <QCoreApplication>

using namespace Qt::StringLiterals;

namespace orvane {

VocabularyEntry describe(PresentationState state)
{
    // The default argument lets states that ask nothing of the user leave the action out.
    const auto entry = [](QString label, Tone tone, std::optional<QString> action = std::nullopt) {
        return VocabularyEntry{std::move(label), tone, std::move(action)};
    };
    switch (state) {
    case PresentationState::recording:
        return entry(QCoreApplication::translate("VocabularyEntry", "Tar opp"), Tone::live);
    case PresentationState::paused:
        return entry(QCoreApplication::translate("VocabularyEntry", "Pauset"), Tone::waiting,
                     QCoreApplication::translate("VocabularyEntry", "Fortsett"));
    case PresentationState::transcribing:
        return entry(QCoreApplication::translate("VocabularyEntry", "Skriver ut lyden"), Tone::live);
    case PresentationState::chooseTemplate:
        return entry(QCoreApplication::translate("VocabularyEntry", "Venter på mal"), Tone::waiting,
                     QCoreApplication::translate("VocabularyEntry", "Velg mal"));
    case PresentationState::needsDetails:
        return entry(QCoreApplication::translate("VocabularyEntry", "Trenger detaljer"), Tone::waiting,
                     QCoreApplication::translate("VocabularyEntry", "Fyll ut"));
    case PresentationState::generating:
        return entry(QCoreApplication::translate("VocabularyEntry", "Lager notat"), Tone::live);
    // Waiting, not live, so unlike generating this state does not make anyNonTerminal true.
    case PresentationState::readyToGenerate:
        return entry(QCoreApplication::translate("VocabularyEntry", "Klar til å generere"), Tone::waiting,
                     QCoreApplication::translate("VocabularyEntry", "Generer"));
    case PresentationState::ready:
        return entry(QCoreApplication::translate("VocabularyEntry", "Klar"), Tone::done);
    // This failure and the next share one action word, so the state, not the text, tells which
    // step is to be repeated.
    case PresentationState::captureFailed:
        return entry(QCoreApplication::translate("VocabularyEntry", "Opptaket feilet"), Tone::failed,
                     QCoreApplication::translate("VocabularyEntry", "Prøv igjen"));
    case PresentationState::transcriptionFailed:
        return entry(QCoreApplication::translate("VocabularyEntry", "Utskriften feilet"), Tone::failed,
                     QCoreApplication::translate("VocabularyEntry", "Prøv igjen"));
    case PresentationState::noteFailed:
        return entry(QCoreApplication::translate("VocabularyEntry", "Notatet feilet"), Tone::failed,
                     QCoreApplication::translate("VocabularyEntry", "Generer på nytt"));
    case PresentationState::cancelled:
        return entry(QCoreApplication::translate("VocabularyEntry", "Avbrutt"), Tone::muted);
    case PresentationState::audioDeleted:
        return entry(QCoreApplication::translate("VocabularyEntry", "Lyden er slettet"), Tone::muted);
    case PresentationState::empty:
        return entry(QCoreApplication::translate("VocabularyEntry", "Tomt opptak"), Tone::muted);
    }
    // Reached only for a value outside the enumerators above, such as one made by a cast. The
    // nullopt picks the optional overload, which returns without calling back here.
    return describe(std::nullopt);
}

VocabularyEntry describe(const std::optional<PresentationState>& state)
{
    // Dereferencing picks the enum overload; passing state itself would call this function again
    // without end.
    if (state)
        return describe(*state);
    return {QCoreApplication::translate("VocabularyEntry", "Ukjent"), Tone::muted, std::nullopt};
}

} // namespace orvane
