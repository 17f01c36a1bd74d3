#pragma once

#include "OrvaneClient/Presentation/OnboardingStep.h"

#include <QString>

namespace orvane {

// When the user may leave an onboarding step.
struct OnboardingGating {
    // The primary button's title.
    static QString continueLabel(OnboardingStep step);
    // Only the sign-in step holds the user back: isAuthenticated is true once
    // sign-in and the choice of an organisation are complete.
    static bool canContinue(OnboardingStep step, bool isAuthenticated);
    // Permissions and preferences may be skipped; the trial step only while
    // a recording is in flight.
    static bool canSkip(OnboardingStep step, bool isRecordingInFlight);
};

} // namespace orvane
