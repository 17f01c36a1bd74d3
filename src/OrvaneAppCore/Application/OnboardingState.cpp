/*
 * Reads the introduction's progress from the stored defaults once, at construction, and answers
 * from memory after that. A setter changes its member first, then emits its signal, and the two
 * kept values are written to the store last. A directly connected slot therefore gets the new
 * value from the getter while the store still holds the old one.
 */
#include "OrvaneAppCore/Application/OnboardingState.h"

#include "OrvanePlatform/UserDefaults.h"

#include <limits>

namespace orvane {

using namespace Qt::StringLiterals;

const QString OnboardingState::completedKey = u"orvane.onboarding.completed"_s;
const QString OnboardingState::stepKey = u"orvane.onboarding.step"_s;

OnboardingState::OnboardingState(UserDefaults& defaults, QObject* parent) : QObject(parent), m_defaults(defaults)
{
    m_completed = m_defaults.boolValue(completedKey).value_or(false);
    // A stored step out of range (an older or newer build wrote it) starts
    // from the beginning without rewriting what is stored.
    const qint64 stored = m_defaults.integerValue(stepKey).value_or(0);
    // The range is checked before narrowing to int: 4294967297 would otherwise wrap to 1 and could
    // pass for a stored step.
    const bool fits = stored >= std::numeric_limits<int>::min() && stored <= std::numeric_limits<int>::max();
    m_currentStep =
        (fits ? OnboardingSteps::fromRawValue(static_cast<int>(stored)) : std::nullopt).value_or(OnboardingStep::welcome);
}

void OnboardingState::setCompleted(bool value)
{
    if (value == m_completed)
        return;
    m_completed = value;
    Q_EMIT completedChanged();
    m_defaults.setValue(completedKey, value);
}

void OnboardingState::setCurrentStep(OnboardingStep value)
{
    if (value == m_currentStep)
        return;
    m_currentStep = value;
    Q_EMIT currentStepChanged();
    m_defaults.setValue(stepKey, static_cast<qint64>(OnboardingSteps::rawValue(value)));
}

void OnboardingState::setHasPresentedThisLaunch(bool value)
{
    if (value == m_hasPresentedThisLaunch)
        return;
    m_hasPresentedThisLaunch = value;
    Q_EMIT hasPresentedThisLaunchChanged();
}

} // namespace orvane
