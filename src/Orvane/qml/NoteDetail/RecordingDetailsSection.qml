import QtQuick
import QtQuick.Controls
import OrvaneDesign
import Orvane.NoteDetail
import Orvane.Forms

// "Detaljer": the input fields of the session's templates while this
// application records it, with "Lagre detaljer" while something is unsaved.
Column {
    id: root

    required property RecordingDetailsForm form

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
        }
    }

    Item {
        width: parent.width
        height: OrvaneSpacing.small
    }
}
