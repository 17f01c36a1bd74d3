import QtQuick
import QtQuick.Controls
import OrvaneDesign
import Orvane.NoteDetail
import Orvane.Forms

// "Detaljer": a disclosure group with the input fields of the session's
// templates while this application records it, with "Lagre detaljer" while
// something is unsaved and the reason when a save failed.
Column {
    id: root

    required property RecordingDetailsForm form

    // The field being edited when the pane leaves the session hands over its
    // text first: the focus moves to the group's own button, which ends the
    // edit at once.
    Connections {
        target: root.form
        function onCommitRequested() {
            for (let at = root.Window.activeFocusItem; at; at = at.parent) {
                if (at === fields) {
                    disclosure.forceActiveFocus()
                    return
                }
            }
        }
    }

    spacing: 0

    Item {
        width: parent.width
        height: 4
    }

    AbstractButton {
        id: disclosure
        objectName: "detailsDisclosure"
        x: OrvaneSpacing.large
        width: parent.width - 2 * OrvaneSpacing.large
        height: 32
        focusPolicy: Qt.StrongFocus
        Accessible.name: qsTr("Detaljer")
        onClicked: root.form.expanded = !root.form.expanded
        contentItem: Row {
            spacing: OrvaneSpacing.xSmall
            OrvaneIcon {
                anchors.verticalCenter: parent.verticalCenter
                width: 10
                height: 10
                name: root.form.expanded ? "chevron.down" : "chevron.right"
                color: OrvaneColor.textSecondary
            }
            Text {
                anchors.verticalCenter: parent.verticalCenter
                text: qsTr("Detaljer")
                font: OrvaneFont.weighted(OrvaneFont.callout, Font.DemiBold)
                color: OrvaneColor.textPrimary
            }
        }
    }

    // In the header block, so the fields scroll with the note.
    Item {
        objectName: "detailsFields"
        x: OrvaneSpacing.large
        width: parent.width - 2 * OrvaneSpacing.large
        height: fields.implicitHeight
        visible: root.form.expanded

        Column {
            id: fields
            width: parent.width
            padding: OrvaneSpacing.xSmall
            spacing: OrvaneSpacing.small

            SchemaFormView {
                width: fields.width - 2 * fields.padding
                form: root.form.fields
            }

            OrvaneButton {
                objectName: "saveDetails"
                visible: root.form.hasUnsavedChanges
                enabled: !root.form.saving
                text: qsTr("Lagre detaljer")
                onClicked: {
                    // Hands a field still being edited its text first.
                    forceActiveFocus()
                    root.form.save()
                }
            }

            Row {
                objectName: "detailsWarning"
                width: fields.width - 2 * fields.padding
                spacing: OrvaneSpacing.xSmall
                visible: root.form.saveError !== ""

                OrvaneIcon {
                    width: OrvaneFont.caption2.pixelSize
                    height: width
                    name: "exclamationmark.triangle.fill"
                    color: OrvaneColor.systemOrange
                }
                Text {
                    objectName: "detailsWarningText"
                    width: parent.width - OrvaneFont.caption2.pixelSize - parent.spacing
                    text: root.form.saveError
                    textFormat: Text.PlainText
                    font: OrvaneFont.caption2
                    color: OrvaneColor.systemOrange
                    wrapMode: Text.WordWrap
                }
            }
        }
    }

    Item {
        width: parent.width
        height: OrvaneSpacing.small
    }
}
