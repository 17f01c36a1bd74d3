import QtQuick
import QtQuick.Window
import OrvaneDesign

// The "Notat" window of one session; the note detail fills it.
Window {
    id: window

    required property string sessionID

    width: 860
    height: 680
    minimumWidth: 480
    minimumHeight: 360
    title: qsTr("Notat")
    color: OrvaneColor.background

    OrvaneEmptyState {
        anchors.fill: parent
        visible: window.sessionID !== ""
        icon: "doc.text"
        title: qsTr("Notat")
    }
}
