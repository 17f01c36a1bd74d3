#pragma once

#include <QString>

#include <array>
#include <optional>

namespace orvane {

// The onboarding steps in their order; the raw value is what the
// onboarding state persists.
enum class OnboardingStep { welcome = 0, signIn = 1, permissions = 2, preferences = 3, proof = 4, menuBar = 5 };

inline constexpr std::array<OnboardingStep, 6> allOnboardingSteps{OnboardingStep::welcome,     OnboardingStep::signIn,
                                                                  OnboardingStep::permissions, OnboardingStep::preferences,
                                                                  OnboardingStep::proof,       OnboardingStep::menuBar};

struct OnboardingSteps {
    // None outside 0–5.
    static std::optional<OnboardingStep> fromRawValue(int rawValue);
    static int rawValue(OnboardingStep step) { return static_cast<int>(step); }
    static QString title(OnboardingStep step);
};

} // namespace orvane
