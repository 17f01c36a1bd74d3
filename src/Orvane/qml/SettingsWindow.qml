import QtQuick
import QtQuick.Window
import OrvaneDesign

// The settings window; its tabs come with the settings.
Window {
    width: 640
    height: 480
    minimumWidth: width
    maximumWidth: width
    minimumHeight: height
    maximumHeight: height
    title: qsTr("Innstillinger")
    color: OrvaneColor.background

    OrvaneEmptyState {
        anchors.fill: parent
        icon: "gearshape"
        title: qsTr("Innstillinger")
    }
}
