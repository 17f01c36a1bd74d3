import QtQuick
import QtQuick.Window
import OrvaneDesign

// The first-launch setup window; its steps come with the onboarding.
Window {
    id: window

    width: 560
    height: 420
    minimumWidth: width
    maximumWidth: width
    minimumHeight: height
    maximumHeight: height
    color: OrvaneColor.background

    Column {
        anchors.centerIn: parent
        spacing: OrvaneSpacing.medium

        OrvaneMark {
            anchors.horizontalCenter: parent.horizontalCenter
            width: 56
            height: 56
            color: OrvaneColor.accent
        }

        Text {
            anchors.horizontalCenter: parent.horizontalCenter
            text: window.title
            font: OrvaneFont.weighted(OrvaneFont.title, Font.DemiBold)
            color: OrvaneColor.textPrimary
        }
    }
}
