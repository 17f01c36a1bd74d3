import QtQuick
import QtQuick.Window
import OrvaneDesign
import Orvane.Onboarding

// The first-launch setup window: the introduction's steps, in a window
// fixed to their size.
Window {
    id: window

    required property OnboardingWindowModel onboarding

    readonly property size contentSize: Qt.size(640, 600)

    width: contentSize.width
    height: contentSize.height
    minimumWidth: contentSize.width
    maximumWidth: contentSize.width
    minimumHeight: contentSize.height
    maximumHeight: contentSize.height
    color: OrvaneColor.background

    OnboardingView {
        anchors.fill: parent
        onboarding: window.onboarding
    }
}
