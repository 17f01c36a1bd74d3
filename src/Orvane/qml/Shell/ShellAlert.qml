import QtQuick
import QtQuick.Controls
import OrvaneDesign

// A modal alert: a title, a message and its buttons (placed inside). Escape
// dismisses it.
Popup {
    id: alert

    property string title
    property string message
    default property alias buttons: buttonRow.data

    signal dismissed()

    parent: Overlay.overlay
    anchors.centerIn: parent
    modal: true
    focus: true
    closePolicy: Popup.NoAutoClose
    // A screen reader reads the alert as a dialog by its title and message.
    readonly property DialogAccess access: DialogAccess { popup: alert; name: alert.title; description: alert.message }
    width: Math.min(360, parent ? parent.width - 2 * OrvaneSpacing.large : 360)
    padding: OrvaneSpacing.xLarge

    onOpened: buttonRow.children.length > 0 && buttonRow.children[buttonRow.children.length - 1].forceActiveFocus()

    Shortcut {
        sequence: "Escape"
        enabled: alert.opened
        onActivated: alert.dismissed()
    }

    background: Rectangle {
        radius: OrvaneRadius.large
        color: OrvaneColor.surface
        border.color: OrvaneColor.border
    }

    Overlay.modal: Rectangle {
        // The window behind recedes in either scheme.
        color: OrvaneColor.scrim
    }

    contentItem: Column {
        spacing: OrvaneSpacing.medium

        Text {
            width: parent.width
            text: alert.title
            textFormat: Text.PlainText
            font: OrvaneFont.headline
            color: OrvaneColor.textPrimary
            wrapMode: Text.WordWrap
            Accessible.role: Accessible.Heading
            Accessible.name: text
        }

        Text {
            width: parent.width
            visible: alert.message !== ""
            text: alert.message
            textFormat: Text.PlainText
            font: OrvaneFont.body
            color: OrvaneColor.textSecondary
            wrapMode: Text.WordWrap
            Accessible.role: Accessible.StaticText
            Accessible.name: text
        }

        Row {
            id: buttonRow
            anchors.right: parent.right
            spacing: OrvaneSpacing.small
        }
    }
}
