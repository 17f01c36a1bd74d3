import QtQuick
import QtQuick.Controls
import OrvaneDesign
import Orvane.NoteDetail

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
            padding: 4
            spacing: 8

            Repeater {
                model: root.form.fields
                delegate: Column {
                    id: field
                    required property string key
                    required property string label
                    required property string fieldType
                    required property string placeholder
                    required property var options
                    required property string text
                    width: fields.width - 2 * fields.padding
                    spacing: 2

                    Text {
                        text: field.label
                        font: OrvaneFont.caption
                        color: OrvaneColor.textSecondary
                    }
                    TextField {
                        objectName: "detailField:" + field.key
                        width: parent.width
                        visible: field.fieldType === "string" || field.fieldType === "date"
                        text: field.text
                        placeholderText: field.placeholder
                        font: OrvaneFont.body
                        Accessible.name: field.label
                        onTextEdited: root.form.setText(field.key, text)
                    }
                    TextArea {
                        objectName: "detailArea:" + field.key
                        width: parent.width
                        visible: field.fieldType === "text" || field.fieldType === "array"
                        text: field.text
                        placeholderText: field.placeholder
                        font: OrvaneFont.body
                        wrapMode: TextEdit.Wrap
                        Accessible.name: field.label
                        background: Rectangle {
                            implicitHeight: 48
                            radius: OrvaneRadius.small
                            color: OrvaneColor.surface
                            border.width: 1
                            border.color: parent.activeFocus ? OrvaneColor.accent : OrvaneColor.border
                        }
                        onTextChanged: if (activeFocus) root.form.setText(field.key, text)
                    }
                    ComboBox {
                        objectName: "detailChoice:" + field.key
                        width: parent.width
                        visible: field.fieldType === "select"
                        model: field.options
                        currentIndex: field.options ? field.options.indexOf(field.text) : -1
                        Accessible.name: field.label
                        onActivated: index => root.form.setText(field.key, field.options[index])
                    }
                }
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
