import QtQuick
import OrvaneDesign
import Orvane.NoteDetail

// A spinner with its label that shows only after a short delay.
Item {
    id: root

    property string label

    implicitWidth: row.implicitWidth
    implicitHeight: row.implicitHeight

    DelayedProgress {
        id: delay
        Component.onCompleted: start()
    }

    Row {
        id: row
        anchors.centerIn: parent
        spacing: OrvaneSpacing.small
        visible: delay.shown

        Spinner {
            anchors.verticalCenter: parent.verticalCenter
            size: OrvaneFont.body.pixelSize
        }
        Text {
            objectName: "progressLabel"
            anchors.verticalCenter: parent.verticalCenter
            text: root.label
            textFormat: Text.PlainText
            font: OrvaneFont.body
            color: OrvaneColor.textSecondary
        }
    }
}
