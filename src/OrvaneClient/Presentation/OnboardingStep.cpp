#include "OrvaneClient/Presentation/OnboardingStep.h"

using namespace Qt::StringLiterals;

namespace orvane {

std::optional<OnboardingStep> OnboardingSteps::fromRawValue(int rawValue)
{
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
        return u"Velkommen"_s;
    case OnboardingStep::signIn:
        return u"Logg inn"_s;
    case OnboardingStep::permissions:
        return u"Tillatelser"_s;
    case OnboardingStep::preferences:
        return u"Tilpass"_s;
    case OnboardingStep::proof:
        return u"Prøv det"_s;
    case OnboardingStep::menuBar:
        break;
    }
    return u"Panelet"_s;
}

} // namespace orvane
