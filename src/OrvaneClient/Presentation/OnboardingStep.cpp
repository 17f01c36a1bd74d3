/*
 * Turns a stored number back into an onboarding step and gives each step its Norwegian title.
 */
#include "OrvaneClient/Presentation/OnboardingStep.h"

#include <QCoreApplication>

using namespace Qt::StringLiterals;

namespace orvane {

std::optional<OnboardingStep> OnboardingSteps::fromRawValue(int rawValue)
{
    // Searching the list instead of casting keeps an unlisted number from becoming an invalid enum
    // value: 3 gives preferences, 6 gives none. A new step must also be added to
    // allOnboardingSteps, or its stored value is not recognised here.
    for (OnboardingStep step : allOnboardingSteps) {
        if (OnboardingSteps::rawValue(step) == rawValue)
            return step;
    }
    return std::nullopt;
}

QString OnboardingSteps::title(OnboardingStep step)
{
    switch (step) {
    case OnboardingStep::welcome:
        return QCoreApplication::translate("OnboardingStep", "Velkommen");
    case OnboardingStep::signIn:
        return QCoreApplication::translate("OnboardingStep", "Logg inn");
    case OnboardingStep::permissions:
        return QCoreApplication::translate("OnboardingStep", "Tillatelser");
    case OnboardingStep::preferences:
        return QCoreApplication::translate("OnboardingStep", "Tilpass");
    case OnboardingStep::proof:
        return QCoreApplication::translate("OnboardingStep", "Prøv det");
    case OnboardingStep::menuBar:
        break;
    }
    return QCoreApplication::translate("OnboardingStep", "Panelet");
}

} // namespace orvane
