import QtQuick
import QtQuick.Window
import OrvaneDesign
import Orvane.NoteDetail

// The "Notat" window of one session; the note detail fills it.
Window {
    id: window

    required property string sessionID
    required property NoteDetailPane pane

    width: 860
    height: 680
    minimumWidth: 480
    minimumHeight: 360
    title: qsTr("Notat")
    color: OrvaneColor.background

    NoteDetailPaneView {
        objectName: "noteDetail"
        anchors.fill: parent
        pane: window.pane
    }
}
