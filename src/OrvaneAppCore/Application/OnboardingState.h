#pragma once

#include "OrvaneClient/Presentation/OnboardingStep.h"

#include <QObject>
#include <QString>

namespace orvane {

class UserDefaults;

// How far the first-run introduction has come: whether it was finished and
// the step it shows, both kept across runs, and whether the setup window
// was already opened by itself in this run. The two stored values are
// independent: finishing keeps the step where it was.
//
// The application model makes the one instance; main thread only.
class OnboardingState : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool completed READ completed WRITE setCompleted NOTIFY completedChanged)
    Q_PROPERTY(int currentStep READ currentStepValue NOTIFY currentStepChanged)
    Q_PROPERTY(bool hasPresentedThisLaunch READ hasPresentedThisLaunch WRITE setHasPresentedThisLaunch NOTIFY
                   hasPresentedThisLaunchChanged)

public:
    static const QString completedKey;
    static const QString stepKey;

    explicit OnboardingState(UserDefaults& defaults, QObject* parent = nullptr);

    bool completed() const { return m_completed; }
    OnboardingStep currentStep() const { return m_currentStep; }
    int currentStepValue() const { return OnboardingSteps::rawValue(m_currentStep); }
    bool hasPresentedThisLaunch() const { return m_hasPresentedThisLaunch; }

    // A value equal to the present one writes and announces nothing.
    void setCompleted(bool value);
    void setCurrentStep(OnboardingStep value);
    void setHasPresentedThisLaunch(bool value);

Q_SIGNALS:
    void completedChanged();
    void currentStepChanged();
    void hasPresentedThisLaunchChanged();

private:
    UserDefaults& m_defaults;
    bool m_hasPresentedThisLaunch = false;
    bool m_completed = false;
    OnboardingStep m_currentStep = OnboardingStep::welcome;
};

} // namespace orvane
