import QtQuick
import QtQuick.Controls
import OrvaneDesign

// A menu entry drawn with the design tokens, readable in both schemes.
MenuItem {
    id: control

    implicitHeight: 28
    Accessible.name: control.text

    contentItem: Row {
        leftPadding: OrvaneSpacing.small
        spacing: OrvaneSpacing.small
        OrvaneIcon {
            width: 12
            height: 12
            name: "checkmark"
            color: control.highlighted ? OrvaneColor.onAccent : OrvaneColor.textPrimary
            opacity: control.checked ? 1 : 0
            visible: control.checkable
            anchors.verticalCenter: parent.verticalCenter
        }
        Text {
            text: control.text
            font: OrvaneFont.body
            color: !control.enabled ? OrvaneColor.textSecondary
                   : (control.highlighted ? OrvaneColor.onAccent : OrvaneColor.textPrimary)
            anchors.verticalCenter: parent.verticalCenter
        }
    }
    indicator: Item {}
    background: Rectangle {
        implicitWidth: 220
        color: control.highlighted ? OrvaneColor.accent : "transparent"
        radius: OrvaneRadius.small
    }
}
