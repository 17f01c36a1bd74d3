import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import OrvaneDesign

// A modal alert: a title, a message, what body holds (a field to fill in,
// say) and the buttons put inside it, at the end of a row under the rest.
// Both texts are plain, whatever they quote.
Popup {
    id: alert

    property string title
    property string message
    property alias body: bodySlot.data
    default property alias buttons: buttonRow.data

    modal: true
    Overlay.modal: Rectangle { color: OrvaneColor.scrim }
    focus: true
    anchors.centerIn: Overlay.overlay
    // A width of its own: sized by its wrapping texts, its width and their
    // line breaks would chase each other.
    width: Math.min(420, Overlay.overlay ? Overlay.overlay.width - 2 * OrvaneSpacing.large : 420)
    padding: OrvaneSpacing.xLarge
    closePolicy: Popup.CloseOnEscape
    // A screen reader reads the alert as a dialog by its title and message.
    readonly property DialogAccess access: DialogAccess { popup: alert; name: alert.title; description: alert.message }

    background: Rectangle {
        radius: OrvaneRadius.large
        color: OrvaneColor.background
        border.color: OrvaneColor.border
    }

    contentItem: ColumnLayout {
        spacing: OrvaneSpacing.medium

        Text {
            objectName: "alertTitle"
            Layout.fillWidth: true
            text: alert.title
            textFormat: Text.PlainText
            font: OrvaneFont.weighted(OrvaneFont.headline, Font.DemiBold)
            color: OrvaneColor.textPrimary
            wrapMode: Text.WordWrap
            Accessible.role: Accessible.Heading
            Accessible.name: text
        }
        Text {
            objectName: "alertMessage"
            Layout.fillWidth: true
            visible: text !== ""
            text: alert.message
            textFormat: Text.PlainText
            font: OrvaneFont.body
            color: OrvaneColor.textSecondary
            wrapMode: Text.WordWrap
            Accessible.role: Accessible.StaticText
            Accessible.name: text
        }
        ColumnLayout {
            id: bodySlot
            Layout.fillWidth: true
            visible: children.length > 0
        }
        RowLayout {
            id: buttonRow
            Layout.alignment: Qt.AlignRight
            spacing: OrvaneSpacing.small
        }
    }
}
