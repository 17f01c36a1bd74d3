import QtQuick
import QtQuick.Window
import OrvaneDesign
import Orvane.NoteDetail
import Orvane.Updates

// The "Notat" window of one session; the note detail fills it.
Window {
    id: window

    required property string sessionID
    required property NoteDetailPane pane
    // The application model and the updater, for the version gate.
    property QtObject app
    property UpdateController updater: null

    width: 860
    height: 680
    minimumWidth: 480
    minimumHeight: 360
    title: qsTr("Notat")
    color: OrvaneColor.background

    VersionGatedContent {
        anchors.fill: parent
        app: window.app
        onUpdateRequested: if (window.updater) window.updater.checkForUpdates()

        NoteDetailPaneView {
            objectName: "noteDetail"
            pane: window.pane
        }
    }
}
