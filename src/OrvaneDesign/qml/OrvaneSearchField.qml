import QtQuick
import OrvaneDesign

// The search field of the views: the input fields' frame with a magnifying
// glass before the text.
OrvaneTextField {
    id: control

    leftPadding: OrvaneSpacing.small + glass.width + OrvaneSpacing.xSmall
    inputMethodHints: Qt.ImhNoPredictiveText

    OrvaneIcon {
        id: glass
        x: OrvaneSpacing.small
        anchors.verticalCenter: parent.verticalCenter
        width: 12
        height: 12
        name: "magnifyingglass"
        color: OrvaneColor.textSecondary
    }
}
