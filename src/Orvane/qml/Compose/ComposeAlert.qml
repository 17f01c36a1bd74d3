import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import OrvaneDesign

// An alert over the page with one "OK" that clears what it reports.
Popup {
    id: alert

    property string title
    property string message

    signal dismissed()

    modal: true
    Overlay.modal: Rectangle { color: OrvaneColor.scrim }
    focus: true
    anchors.centerIn: Overlay.overlay
    width: Math.min(420, (parent ? parent.width : 420) - 32)
    padding: OrvaneSpacing.xLarge
    closePolicy: Popup.CloseOnEscape
    // A screen reader reads the alert as a dialog by its title and message.
    readonly property DialogAccess access: DialogAccess { popup: alert; name: alert.title; description: alert.message }
    onClosed: alert.dismissed()
    background: Rectangle {
        radius: OrvaneRadius.large
        color: OrvaneColor.background
        border.color: OrvaneColor.border
    }
    contentItem: ColumnLayout {
        spacing: OrvaneSpacing.medium
        Text {
            Layout.fillWidth: true
            text: alert.title
            font: OrvaneFont.weighted(OrvaneFont.headline, Font.DemiBold)
            color: OrvaneColor.textPrimary
            wrapMode: Text.WordWrap
            Accessible.role: Accessible.Heading
            Accessible.name: text
        }
        Text {
            Layout.fillWidth: true
            text: alert.message
            font: OrvaneFont.body
            color: OrvaneColor.textSecondary
            wrapMode: Text.WordWrap
            Accessible.role: Accessible.StaticText
            Accessible.name: text
        }
        OrvaneButton {
            objectName: "alertOK"
            Layout.alignment: Qt.AlignRight
            text: qsTr("OK")
            Accessible.name: qsTr("OK")
            onClicked: alert.close()
        }
    }
}
