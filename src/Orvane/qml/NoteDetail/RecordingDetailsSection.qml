import QtQuick
import QtQuick.Controls
import OrvaneDesign
import Orvane.NoteDetail
import Orvane.Forms

// "Detaljer": the input fields of the session's templates while this
// application records it, with "Lagre detaljer" while something is unsaved
// and a word on what the last save came to. It stands in the session's head,
// under the title.
Column {
    id: root

    required property RecordingDetailsForm form

    // Whether the item with the keyboard focus is one of the fields.
    function holdsFocus(item) {
        for (let at = item; at; at = at.parent) {
            if (at === fields)
                return true
        }
        return false
    }

    // The field being edited when the pane leaves the session hands over its
    // text first: the focus moves to the group's own button, which ends the
    // edit at once.
    Connections {
        target: root.form
        function onCommitRequested() {
            if (root.holdsFocus(root.Window.activeFocusItem))
                disclosure.forceActiveFocus()
        }
    }

    // Leaving a field saves what it holds. The field that lost the focus has
    // handed over its text by the time the window names the next one.
    property bool editing: false
    Connections {
        target: root.Window.window
        function onActiveFocusItemChanged() {
            const inside = root.holdsFocus(root.Window.activeFocusItem)
            if (root.editing && root.Window.activeFocusItem !== root.lastEdited)
                root.form.save()
            root.editing = inside
            root.lastEdited = inside ? root.Window.activeFocusItem : null
        }
    }
    property Item lastEdited: null

    spacing: 0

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
            // Beside the heading, so that it shows with the group closed
            // and the form scrolled.
            Text {
                objectName: "detailsSaveStatus"
                anchors.verticalCenter: parent.verticalCenter
                visible: text !== ""
                text: root.form.statusText
                textFormat: Text.PlainText
                font: OrvaneFont.caption
                color: root.form.saveFailed ? OrvaneColor.systemOrange : OrvaneColor.textSecondary
                Accessible.role: Accessible.StaticText
                Accessible.name: text
            }
        }
    }

    // Part of the session's head: the note's own scrolling carries it, so
    // every field can be reached whatever the window's height.
    Column {
        id: fields
        objectName: "detailsFields"
        x: OrvaneSpacing.large
        width: Math.min(OrvaneSpacing.readingWidth, parent.width - 2 * OrvaneSpacing.large)
        visible: root.form.expanded
        height: visible ? implicitHeight : 0
        topPadding: OrvaneSpacing.xSmall
        spacing: OrvaneSpacing.small

        SchemaFormView {
            width: fields.width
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

    Item {
        width: parent.width
        height: OrvaneSpacing.small
    }
}
