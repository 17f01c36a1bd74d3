import QtQuick
import QtQml.Models
import QtQuick.Controls
import OrvaneDesign
import Orvane.NoteDetail

// The session's date and status, its editable title with its save indicator
// and the warning of a failed save, the step between notes and the finalize
// row with the error lines.
Column {
    id: root

    required property NoteDetailPane pane

    spacing: 0

    Item {
        width: parent.width
        height: 18
    }

    // The date and the status, centred; the origin only beside a badge.
    Row {
        objectName: "dateStatusRow"
        anchors.horizontalCenter: parent.horizontalCenter
        spacing: 6
        visible: root.pane.dateText !== "" || root.pane.hasStatusBadge
        height: visible ? implicitHeight : 0
        bottomPadding: visible ? 12 : 0

        Text {
            objectName: "dateText"
            anchors.verticalCenter: parent.verticalCenter
            visible: text !== ""
            text: root.pane.dateText
            font: OrvaneFont.caption
            color: OrvaneColor.textSecondary
        }
        Text {
            anchors.verticalCenter: parent.verticalCenter
            visible: root.pane.dateText !== "" && root.pane.hasStatusBadge
            text: "·"
            font: OrvaneFont.caption
            color: OrvaneColor.tertiaryLabel
        }
        StatusBadgeLabel {
            objectName: "statusBadge"
            anchors.verticalCenter: parent.verticalCenter
            visible: root.pane.hasStatusBadge
            kind: root.pane.badgeKind
            symbol: root.pane.badgeSymbol
            label: root.pane.badgeLabel
            originLabel: root.pane.originLabel
            originSymbol: root.pane.originSymbol
        }
    }

    Row {
        x: OrvaneSpacing.large
        width: Math.min(820, parent.width - 2 * OrvaneSpacing.large)
        spacing: 8

        TextField {
            id: title
            objectName: "titleField"
            anchors.verticalCenter: parent.verticalCenter
            width: parent.width - saveIndicator.width - parent.spacing
            text: root.pane.titleDraft
            // A title set from outside shows from its start, not scrolled
            // to its end, in a narrow column.
            onTextChanged: if (!activeFocus) cursorPosition = 0
            placeholderText: root.pane.titlePlaceholder
            font: OrvaneFont.weighted(OrvaneFont.title, Font.DemiBold)
            color: restingTitle.visible ? "transparent" : OrvaneColor.textPrimary
            placeholderTextColor: OrvaneColor.tertiaryLabel
            background: null
            leftPadding: 0
            rightPadding: 0
            hoverEnabled: true
            Accessible.name: qsTr("Tittel")
            onTextEdited: root.pane.titleDraft = text
            onAccepted: {
                root.pane.submitTitle()
                title.focus = false
            }
            onActiveFocusChanged: if (!activeFocus && root.pane.titleChanged) root.pane.submitTitle()

            // At rest a title too long for the column ends in an ellipsis
            // instead of being cut mid-letter; editing shows all of it.
            Text {
                id: restingTitle
                x: title.leftPadding
                y: title.topPadding
                width: title.availableWidth
                height: title.availableHeight
                visible: !title.activeFocus && title.text !== ""
                text: title.text
                textFormat: Text.PlainText
                elide: Text.ElideRight
                verticalAlignment: Text.AlignVCenter
                font: title.font
                color: OrvaneColor.textPrimary
            }
        }

        // The save indicator: a spinner while saving, else a pencil under
        // the pointer while the field is not being edited.
        Item {
            id: saveIndicator
            anchors.verticalCenter: parent.verticalCenter
            width: 16
            height: 16

            Spinner {
                objectName: "titleSaving"
                anchors.centerIn: parent
                size: 14
                visible: root.pane.titleStatus === NoteDetailPane.Saving
                Accessible.role: Accessible.Indicator
                Accessible.name: qsTr("Lagrer tittel")
            }
            OrvaneIcon {
                objectName: "titlePencil"
                anchors.centerIn: parent
                width: OrvaneFont.caption.pixelSize
                height: width
                name: "pencil"
                color: OrvaneColor.tertiaryLabel
                visible: root.pane.titleStatus !== NoteDetailPane.Saving && title.hovered && !title.activeFocus
                Accessible.ignored: true
            }
        }
    }

    Row {
        objectName: "titleWarning"
        x: OrvaneSpacing.large
        width: parent.width - 2 * OrvaneSpacing.large
        spacing: OrvaneSpacing.xSmall
        visible: root.pane.titleStatus === NoteDetailPane.SaveFailed
        height: visible ? implicitHeight : 0
        topPadding: visible ? 4 : 0

        OrvaneIcon {
            width: OrvaneFont.caption2.pixelSize
            height: width
            name: "exclamationmark.triangle.fill"
            color: OrvaneColor.systemOrange
        }
        Text {
            objectName: "titleWarningText"
            width: parent.width - OrvaneFont.caption2.pixelSize - parent.spacing
            text: root.pane.titleError
            textFormat: Text.PlainText
            font: OrvaneFont.caption2
            color: OrvaneColor.systemOrange
            wrapMode: Text.WordWrap
        }
    }

    Item {
        width: parent.width
        height: 12
    }

    // Between the notes of a session: previous, the picker, where we are, next.
    Row {
        objectName: "noteNavigation"
        x: OrvaneSpacing.large
        width: parent.width - 2 * OrvaneSpacing.large
        spacing: 6
        visible: root.pane.showsNavigation
        height: visible ? implicitHeight + 8 : 0

        NavigationButton {
            objectName: "previousNote"
            symbol: "chevron.left"
            Accessible.name: qsTr("Forrige notat")
            ToolTip.text: qsTr("Forrige notat")
            enabled: root.pane.canSelectPrevious
            onClicked: root.pane.selectPrevious()
        }
        AbstractButton {
            id: picker
            objectName: "notePicker"
            anchors.verticalCenter: parent.verticalCenter
            width: Math.min(360, implicitContentWidth + 4)
            focusPolicy: Qt.StrongFocus
            hoverEnabled: true
            Accessible.name: qsTr("Velg notat")
            ToolTip.visible: hovered
            ToolTip.text: qsTr("Velg notat")
            onClicked: noteMenu.open()
            contentItem: Row {
                spacing: 4
                Text {
                    anchors.verticalCenter: parent.verticalCenter
                    width: Math.min(implicitWidth, 340)
                    text: root.pane.selectedNoteTitle
                    textFormat: Text.PlainText
                    elide: Text.ElideRight
                    maximumLineCount: 1
                    font: OrvaneFont.callout
                    color: OrvaneColor.textPrimary
                }
                OrvaneIcon {
                    anchors.verticalCenter: parent.verticalCenter
                    width: 10
                    height: 10
                    name: "chevron.down"
                    color: OrvaneColor.textSecondary
                }
            }

            Menu {
                id: noteMenu
                objectName: "noteMenu"
                y: picker.height

                Instantiator {
                    model: root.pane.noteTitles
                    delegate: MenuItem {
                        required property int index
                        required property string modelData
                        text: modelData
                        checkable: true
                        checked: index === root.pane.selectedNoteIndex
                        onTriggered: root.pane.selectNoteAt(index)
                    }
                    onObjectAdded: (index, object) => noteMenu.insertItem(index, object)
                    onObjectRemoved: (index, object) => noteMenu.removeItem(object)
                }
            }
        }
        Text {
            objectName: "noteCounter"
            anchors.verticalCenter: parent.verticalCenter
            text: root.pane.navigationText
            font: OrvaneFont.caption
            color: OrvaneColor.textSecondary
        }
        NavigationButton {
            objectName: "nextNote"
            symbol: "chevron.right"
            Accessible.name: qsTr("Neste notat")
            ToolTip.text: qsTr("Neste notat")
            enabled: root.pane.canSelectNext
            onClicked: root.pane.selectNext()
        }
    }

    component NavigationButton: AbstractButton {
        id: navigation
        property string symbol
        anchors.verticalCenter: parent ? parent.verticalCenter : undefined
        width: 20
        height: 20
        focusPolicy: Qt.StrongFocus
        hoverEnabled: true
        ToolTip.visible: hovered
        contentItem: OrvaneIcon {
            name: navigation.symbol
            color: navigation.enabled ? OrvaneColor.textPrimary : OrvaneColor.tertiaryLabel
        }
    }

    Row {
        x: OrvaneSpacing.large
        spacing: 6
        visible: root.pane.showsFinalizeRow
        height: visible ? implicitHeight + 8 : 0

        OrvaneButton {
            objectName: "finalizeButton"
            prominent: true
            enabled: !root.pane.finalizingInput
            text: qsTr("Avslutt opptak")
            onClicked: root.pane.finalizeRecording()
        }
        Spinner {
            anchors.verticalCenter: parent.verticalCenter
            visible: root.pane.finalizingInput
        }
    }

    Text {
        objectName: "finalizationError"
        x: OrvaneSpacing.large
        width: parent.width - 2 * OrvaneSpacing.large
        visible: text !== ""
        text: root.pane.finalizationError
        font: OrvaneFont.caption
        color: OrvaneColor.systemRed
        wrapMode: Text.WordWrap
        bottomPadding: 8
    }

    Text {
        x: OrvaneSpacing.large
        width: parent.width - 2 * OrvaneSpacing.large
        visible: text !== ""
        text: root.pane.exportError
        font: OrvaneFont.caption
        color: OrvaneColor.systemRed
        wrapMode: Text.WordWrap
        bottomPadding: 8
    }

    Text {
        objectName: "discardError"
        x: OrvaneSpacing.large
        width: parent.width - 2 * OrvaneSpacing.large
        visible: text !== ""
        text: root.pane.discardError
        font: OrvaneFont.caption
        color: OrvaneColor.systemRed
        wrapMode: Text.WordWrap
        bottomPadding: 8
    }

    Rectangle {
        width: parent.width
        height: 1
        color: OrvaneColor.divider
    }
}
