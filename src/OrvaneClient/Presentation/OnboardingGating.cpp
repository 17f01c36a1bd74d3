/*
 * Answers, for one onboarding step at a time, what the main button reads and whether the user may
 * continue or skip. No state is kept: the caller passes in sign-in and recording status and must
 * ask again when either changes.
 */
#include "OrvaneClient/Presentation/OnboardingGating.h"

#include <QCoreApplication>

using namespace Qt::StringLiterals;

namespace orvane {

QString OnboardingGating::continueLabel(OnboardingStep step)
{
    switch (step) {
    case OnboardingStep::welcome:
        return QCoreApplication::translate("OnboardingGating", "Kom i gang");
    case OnboardingStep::menuBar:
        return QCoreApplication::translate("OnboardingGating", "Ferdig");
    case OnboardingStep::signIn:
    case OnboardingStep::permissions:
    case OnboardingStep::preferences:
    case OnboardingStep::proof:
        break;
    }
    return QCoreApplication::translate("OnboardingGating", "Fortsett");
}

bool OnboardingGating::canContinue(OnboardingStep step, bool isAuthenticated)
{
    // The sign-in flag is ignored on the other steps, so a signed-out user is not held back there.
    return step == OnboardingStep::signIn ? isAuthenticated : true;
}

bool OnboardingGating::canSkip(OnboardingStep step, bool isRecordingInFlight)
{
    switch (step) {
    case OnboardingStep::permissions:
    case OnboardingStep::preferences:
        return true;
    case OnboardingStep::proof:
        // Skipping the trial step is tied to the recording, so the answer can change while the
        // step is on screen.
        return isRecordingInFlight;
    case OnboardingStep::welcome:
    case OnboardingStep::signIn:
    case OnboardingStep::menuBar:
        break;
    }
    return false;
}

} // namespace orvane
