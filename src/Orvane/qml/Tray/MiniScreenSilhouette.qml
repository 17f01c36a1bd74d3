import QtQuick
import OrvaneDesign

// A screen in miniature with the pill where a placement puts it.
Rectangle {
    id: root

    property string placement: "top"

    implicitWidth: 64
    implicitHeight: 40
    radius: OrvaneRadius.small
    color: OrvaneColor.quaternaryLabel

    Rectangle {
        visible: root.placement === "notch"
        anchors.top: parent.top
        anchors.horizontalCenter: parent.horizontalCenter
        width: 14; height: 5; radius: height / 2
        color: OrvaneColor.withOpacity(OrvaneColor.textPrimary, 0.6)
    }
    Rectangle {
        anchors.horizontalCenter: parent.horizontalCenter
        y: root.placement === "bottom" ? parent.height - height - 5 : (root.placement === "notch" ? 5 : 7)
        width: 22; height: 6; radius: height / 2
        color: OrvaneColor.accent
    }
}
