import QtQuick
import OrvaneDesign

// A small capsule with a text and, when given, a count.
Rectangle {
    id: root

    property string text
    property var count

    readonly property string countText: OrvaneFormat.chipCount(root.count)

    implicitWidth: row.implicitWidth + 16
    implicitHeight: row.implicitHeight + 6
    radius: height / 2
    color: OrvaneColor.withOpacity(OrvaneColor.quaternaryLabel, 0.6)
    Accessible.role: Accessible.StaticText
    Accessible.name: root.countText === "" ? root.text : root.text + " " + root.countText

    Row {
        id: row
        anchors.centerIn: parent
        spacing: OrvaneSpacing.xSmall

        Text {
            text: root.text
            textFormat: Text.PlainText
            font: OrvaneFont.caption
            color: OrvaneColor.secondaryLabel
        }

        Text {
            visible: root.countText !== ""
            text: root.countText
            font: OrvaneFont.caption
            color: OrvaneColor.tertiaryLabel
        }
    }
}
