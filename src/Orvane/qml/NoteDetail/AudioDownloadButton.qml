import QtQuick
import QtQuick.Controls
import OrvaneDesign
import Orvane.NoteDetail

// The small button that saves a recording's audio where the user chooses.
AbstractButton {
    id: root

    required property AudioDownload download

    implicitWidth: 16
    implicitHeight: 16
    enabled: root.download !== null && !root.download.downloading
    focusPolicy: Qt.StrongFocus
    Accessible.name: qsTr("Last ned lydfilen")
    OrvaneToolTip {
        visible: parent.hovered
        text: qsTr("Last ned lydfilen")
    }
    onClicked: if (root.download) root.download.begin()

    contentItem: Item {
        Spinner {
            anchors.centerIn: parent
            visible: root.download?.downloading ?? false
        }
        OrvaneIcon {
            anchors.fill: parent
            visible: !(root.download?.downloading ?? false)
            name: "arrow.down.circle"
            color: root.visualFocus ? OrvaneColor.accent : OrvaneColor.textPrimary
        }
    }

    OrvaneFileDialog {
        id: saveDialog
        onChosen: file => { if (root.download) root.download.saveTo(file) }
        onCancelled: if (root.download) root.download.cancel()
    }

    Connections {
        target: root.download
        function onDestinationWanted(fileName, message) {
            saveDialog.title = message
            saveDialog.ask(fileName)
        }
    }
}
