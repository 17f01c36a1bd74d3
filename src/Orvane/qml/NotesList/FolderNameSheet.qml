import QtQuick
import QtQuick.Controls
import QtQuick.Templates as T
import OrvaneDesign
import Orvane.NotesList

// The sheet in which a folder is named, for a new folder or a rename. It
// never closes itself: whoever opened it closes it on both outcomes.
Popup {
    id: sheet

    property string title
    property string confirmLabel
    property string initialName

    signal cancelled()
    signal confirmed(string name)

    function confirm() {
        if (rules.canConfirm)
            sheet.confirmed(rules.trimmedName)
    }

    parent: Overlay.overlay
    anchors.centerIn: parent
    modal: true
    focus: true
    closePolicy: Popup.NoAutoClose
    readonly property DialogAccess access: DialogAccess { popup: sheet; name: sheet.title }
    width: 420
    padding: OrvaneSpacing.xLarge

    onOpened: {
        field.text = sheet.initialName
        field.forceActiveFocus()
        // Typing replaces the prefilled name.
        field.selectAll()
    }

    Shortcut {
        sequence: "Escape"
        enabled: sheet.opened
        onActivated: sheet.cancelled()
    }

    FolderNameField {
        id: rules
        name: field.text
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
        spacing: OrvaneSpacing.large

        Text {
            width: parent.width
            text: sheet.title
            textFormat: Text.PlainText
            font: OrvaneFont.headline
            color: OrvaneColor.textPrimary
            elide: Text.ElideRight
        }

        Row {
            width: parent.width
            spacing: OrvaneSpacing.small

            Text {
                id: nameLabel
                anchors.verticalCenter: parent.verticalCenter
                text: qsTr("Navn:")
                font: OrvaneFont.body
                color: OrvaneColor.textPrimary
            }

            T.TextField {
                id: field
                objectName: "folderNameField"
                anchors.verticalCenter: parent.verticalCenter
                width: parent.width - nameLabel.width - parent.spacing
                implicitHeight: contentHeight + topPadding + bottomPadding
                padding: OrvaneSpacing.xSmall + 1
                leftPadding: OrvaneSpacing.small
                rightPadding: OrvaneSpacing.small
                placeholderText: qsTr("Navn")
                placeholderTextColor: OrvaneColor.textTertiary
                font: OrvaneFont.body
                color: OrvaneColor.textPrimary
                selectionColor: OrvaneColor.accent
                selectedTextColor: OrvaneColor.onAccent
                Accessible.name: qsTr("Navn")
                onAccepted: sheet.confirm()

                Text {
                    x: field.leftPadding
                    y: field.topPadding
                    visible: field.text === "" && !field.preeditText
                    text: field.placeholderText
                    font: field.font
                    color: field.placeholderTextColor
                }

                background: OrvaneFieldFrame {
                    focused: field.activeFocus
                    hovered: field.hovered
                }
            }
        }

        Rectangle { width: parent.width; height: 1; color: OrvaneColor.divider }

        Row {
            anchors.right: parent.right
            spacing: OrvaneSpacing.small

            OrvaneButton {
                objectName: "folderSheetCancel"
                text: qsTr("Avbryt")
                onClicked: sheet.cancelled()
            }
            OrvaneButton {
                objectName: "folderSheetConfirm"
                prominent: true
                text: sheet.confirmLabel
                enabled: rules.canConfirm
                onClicked: sheet.confirm()
            }
        }
    }
}
