import QtQuick
import QtQuick.Window
import OrvaneDesign
import Orvane.Onboarding

// The first-launch setup window: the introduction's steps.
Window {
    id: window

    required property OnboardingWindowModel onboarding

    width: 640
    height: 600
    minimumWidth: 520
    minimumHeight: 560
    color: OrvaneColor.background

    OnboardingView {
        anchors.fill: parent
        onboarding: window.onboarding
    }
}
