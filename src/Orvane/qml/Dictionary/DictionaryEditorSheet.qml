import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import OrvaneDesign
import Orvane.Dictionary

// The sheet that creates or edits one entry, over the pane.
Popup {
    id: root

    required property DictionaryEditorModel editor

    modal: true
    Overlay.modal: Rectangle { color: OrvaneColor.scrim }
    focus: true
    anchors.centerIn: Overlay.overlay
    width: Math.min(460, (parent ? parent.width : 460) - 32)
    padding: 0
    closePolicy: Popup.CloseOnEscape
    readonly property DialogAccess access: DialogAccess {
        popup: root; name: root.editor.title; description: root.editor.explanation
    }
    onClosed: root.editor.cancel()
    onOpened: original.forceActiveFocus()

    background: Rectangle {
        radius: OrvaneRadius.large
        color: OrvaneColor.background
        border.color: OrvaneColor.border
    }

    contentItem: ColumnLayout {
        spacing: 0

        // Return saves from anywhere in the sheet, as the default button does.
        Keys.onReturnPressed: root.editor.save()
        Keys.onEnterPressed: root.editor.save()

        Text {
            Layout.fillWidth: true
            Layout.margins: OrvaneSpacing.large
            text: root.editor.title
            font: OrvaneFont.heading
            color: OrvaneColor.textPrimary
        }
        Rectangle { Layout.fillWidth: true; implicitHeight: 1; color: OrvaneColor.divider }

        ColumnLayout {
            Layout.fillWidth: true
            Layout.margins: OrvaneSpacing.large
            spacing: OrvaneSpacing.medium

            Text {
                Layout.fillWidth: true
                text: root.editor.explanation
                font: OrvaneFont.caption
                color: OrvaneColor.textSecondary
                wrapMode: Text.WordWrap
            }
            ColumnLayout {
                Layout.fillWidth: true
                spacing: OrvaneSpacing.xSmall
                Text {
                    text: root.editor.originalLabel
                    font: OrvaneFont.weighted(OrvaneFont.caption, Font.Medium)
                    color: OrvaneColor.textPrimary
                }
                OrvaneTextField {
                    id: original
                    objectName: "originalField"
                    Layout.fillWidth: true
                    placeholderText: root.editor.originalPlaceholder
                    text: root.editor.original
                    onTextEdited: root.editor.original = text
                    Accessible.name: root.editor.originalLabel
                    onAccepted: root.editor.save()
                }
            }
            ColumnLayout {
                Layout.fillWidth: true
                spacing: OrvaneSpacing.xSmall
                visible: root.editor.showsReplacement
                Text {
                    text: qsTr("Riktig tekst")
                    font: OrvaneFont.weighted(OrvaneFont.caption, Font.Medium)
                    color: OrvaneColor.textPrimary
                }
                OrvaneTextField {
                    objectName: "replacementField"
                    Layout.fillWidth: true
                    placeholderText: qsTr("f.eks. Kubernetes")
                    text: root.editor.replacement
                    onTextEdited: root.editor.replacement = text
                    Accessible.name: qsTr("Riktig tekst")
                    onAccepted: root.editor.save()
                }
            }
            OrvaneCheckBox {
                objectName: "caseSensitiveToggle"
                text: qsTr("Skill mellom store og små bokstaver")
                checked: root.editor.caseSensitive
                onToggled: root.editor.caseSensitive = checked
                Accessible.name: text
            }
        }

        Rectangle { Layout.fillWidth: true; implicitHeight: 1; color: OrvaneColor.divider }

        ColumnLayout {
            Layout.fillWidth: true
            Layout.margins: OrvaneSpacing.large
            spacing: OrvaneSpacing.small

            Text {
                Layout.fillWidth: true
                visible: root.editor.errorMessage !== ""
                text: root.editor.errorMessage
                font: OrvaneFont.caption
                color: OrvaneColor.systemRed
                wrapMode: Text.WordWrap
            }
            RowLayout {
                Layout.fillWidth: true
                Item { Layout.fillWidth: true }
                OrvaneButton {
                    objectName: "cancelButton"
                    text: qsTr("Avbryt")
                    onClicked: root.close()
                }
                OrvaneButton {
                    objectName: "saveButton"
                    text: qsTr("Lagre")
                    prominent: true
                    enabled: root.editor.canSave
                    onClicked: root.editor.save()
                    leftPadding: root.editor.busy ? OrvaneSpacing.medium + 18 : OrvaneSpacing.medium
                    Spinner {
                        anchors.verticalCenter: parent.verticalCenter
                        x: OrvaneSpacing.medium
                        visible: root.editor.busy
                        color: parent.foreground
                    }
                }
            }
        }
    }
}
