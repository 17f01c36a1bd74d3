import QtQuick
import QtQuick.Controls
import OrvaneDesign
import Orvane.NoteDetail
import Orvane.Forms

// "Detaljer": the input fields of the session's templates while this
// application records it, with "Lagre detaljer" while something is unsaved
// and the reason when a save failed.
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

    Rectangle {
        width: parent.width
        height: 1
        color: OrvaneColor.divider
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

    Flickable {
        id: scroller
        objectName: "detailsScroller"
        x: OrvaneSpacing.large
        width: parent.width - 2 * OrvaneSpacing.large
        height: Math.min(240, fields.implicitHeight)
        visible: root.form.expanded
        clip: true
        contentHeight: fields.implicitHeight
        boundsBehavior: Flickable.StopAtBounds
        ScrollBar.vertical: ScrollBar { policy: ScrollBar.AlwaysOn; visible: scroller.contentHeight > scroller.height }

        Column {
            id: fields
            width: scroller.width - 12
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
