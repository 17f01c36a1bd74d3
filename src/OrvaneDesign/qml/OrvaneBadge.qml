import QtQuick
import OrvaneDesign

// A short label on a tinted rounded rectangle; long text is cut, never wrapped.
Rectangle {
    id: root

    property string text
    property color tint: OrvaneColor.accent

    implicitWidth: label.implicitWidth + 12
    implicitHeight: label.implicitHeight + 4
    radius: OrvaneRadius.small
    color: OrvaneColor.withOpacity(root.tint, 0.12)
    Accessible.role: Accessible.StaticText
    Accessible.name: root.text

    Text {
        id: label
        anchors.fill: parent
        anchors.leftMargin: OrvaneSpacing.xSmallPlus
        anchors.rightMargin: OrvaneSpacing.xSmallPlus
        verticalAlignment: Text.AlignVCenter
        text: root.text
        textFormat: Text.PlainText
        font: OrvaneFont.weighted(OrvaneFont.caption2, Font.Medium)
        color: root.tint
        elide: Text.ElideRight
        maximumLineCount: 1
    }
}
