import QtQuick
import OrvaneDesign

// The wait while the browser sign-in runs: a spinner over one line, in the
// middle of the space it is given.
Item {
    id: root

    property string text
    // Shown under the line, centred.
    default property alias actions: actionRow.data

    Column {
        anchors.centerIn: parent
        width: Math.min(implicitWidth, root.width)
        spacing: OrvaneSpacing.smallPlus

        Spinner {
            anchors.horizontalCenter: parent.horizontalCenter
            size: OrvaneFont.title.pixelSize
        }

        Text {
            anchors.horizontalCenter: parent.horizontalCenter
            text: root.text
            textFormat: Text.PlainText
            font: OrvaneFont.body
            color: OrvaneColor.textSecondary
        }

        Row {
            id: actionRow
            anchors.horizontalCenter: parent.horizontalCenter
            visible: children.length > 0
        }
    }
}
