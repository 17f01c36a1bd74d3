import QtQuick
import QtQuick.Controls
import OrvaneDesign

// A menu entry drawn with the design tokens, readable in both schemes.
// `symbol` puts an icon of the icon set before the text; `destructive` marks
// an entry that deletes, in the danger colour. An entry that opens a submenu
// shows an arrow.
MenuItem {
    id: control

    property string symbol
    property bool destructive: false
    readonly property color foreground: !control.enabled ? OrvaneColor.textSecondary
                                        : control.highlighted ? OrvaneColor.onAccent
                                        : control.destructive ? OrvaneColor.danger : OrvaneColor.textPrimary

    implicitHeight: 28
    Accessible.name: control.text
    // Qt 6.4 lists a press action for a screen reader but does nothing when
    // it is done; and the template chooses an entry by Space alone, where
    // Return and Enter choose it too.
    Accessible.onPressAction: if (control.enabled) control.triggered()
    Keys.onReturnPressed: if (control.enabled) control.triggered()
    Keys.onEnterPressed: if (control.enabled) control.triggered()

    contentItem: Row {
        leftPadding: OrvaneSpacing.small
        rightPadding: control.subMenu ? arrowIcon.width + OrvaneSpacing.small : 0
        spacing: OrvaneSpacing.small
        OrvaneIcon {
            width: 12
            height: 12
            name: "checkmark"
            color: control.foreground
            opacity: control.checked ? 1 : 0
            visible: control.checkable
            anchors.verticalCenter: parent.verticalCenter
        }
        OrvaneIcon {
            width: OrvaneFont.body.pixelSize
            height: width
            name: control.symbol
            color: control.foreground
            visible: control.symbol !== ""
            anchors.verticalCenter: parent.verticalCenter
        }
        Text {
            text: control.text
            font: OrvaneFont.body
            color: control.foreground
            anchors.verticalCenter: parent.verticalCenter
        }
    }
    arrow: OrvaneIcon {
        id: arrowIcon
        x: control.width - width - OrvaneSpacing.small
        y: (control.height - height) / 2
        width: 10
        height: 10
        name: "chevron.right"
        color: control.foreground
        visible: control.subMenu
    }
    indicator: Item {}
    background: Rectangle {
        implicitWidth: 220
        color: control.highlighted ? OrvaneColor.accent : "transparent"
        radius: OrvaneRadius.small
    }
}
