import QtQuick
import OrvaneDesign

// A section's small heading over its content, in capitals.
Item {
    id: root

    property string text

    implicitWidth: label.implicitWidth
    implicitHeight: label.implicitHeight
    Accessible.role: Accessible.Heading
    Accessible.name: root.text

    Text {
        id: label
        anchors.fill: parent
        text: OrvaneFormat.eyebrow(root.text)
        textFormat: Text.PlainText
        font: OrvaneFont.tracked(OrvaneFont.weighted(OrvaneFont.caption2, Font.Bold), 0.8)
        color: OrvaneColor.accent
        elide: Text.ElideRight
        maximumLineCount: 1
    }
}
