import QtQuick
import OrvaneDesign

// The wait while the browser sign-in runs: a spinner over one line, in the
// middle of the space it is given.
Item {
    id: root

    property string text

    Column {
        anchors.centerIn: parent
        width: Math.min(implicitWidth, root.width)
        spacing: 10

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
    }
}
