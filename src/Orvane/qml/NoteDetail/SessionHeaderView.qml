import QtQuick
import QtQml.Models
import QtQuick.Controls
import OrvaneDesign
import Orvane.NoteDetail

// The session's head (date, status and editable title), the step between
// notes, "Detaljer" while this application records the session, and the
// finalize row with the error lines.
Column {
    id: root

    required property NoteDetailPane pane

    spacing: 0

    SessionTitleHeader {
        width: parent.width
        title: root.pane.header.titleDraft
        placeholder: root.pane.header.titlePlaceholder
        dateText: root.pane.header.dateText
        hasBadge: root.pane.header.hasStatusBadge
        badgeKind: root.pane.header.badgeKind
        badgeSymbol: root.pane.header.badgeSymbol
        badgeLabel: root.pane.header.badgeLabel
        originLabel: root.pane.header.originLabel
        originSymbol: root.pane.header.originSymbol
        saving: root.pane.header.titleStatus === NoteDetailHeader.Saving
        saveFailed: root.pane.header.titleStatus === NoteDetailHeader.SaveFailed
        saveError: root.pane.header.titleError
        titleChanged: root.pane.header.titleChanged
        onTitleEdited: text => root.pane.header.titleDraft = text
        onSubmitted: root.pane.header.submitTitle()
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
        spacing: OrvaneSpacing.xSmallPlus
        visible: root.pane.header.showsNavigation
        height: visible ? implicitHeight + 8 : 0

        NavigationButton {
            objectName: "previousNote"
            symbol: "chevron.left"
            Accessible.name: qsTr("Forrige notat")
            help: qsTr("Forrige notat")
            enabled: root.pane.header.canSelectPrevious
            onClicked: root.pane.header.selectPrevious()
        }
        AbstractButton {
            id: picker
            objectName: "notePicker"
            anchors.verticalCenter: parent.verticalCenter
            width: Math.min(360, implicitContentWidth + 4)
            focusPolicy: Qt.StrongFocus
            hoverEnabled: true
            Accessible.name: qsTr("Velg notat")
            OrvaneToolTip {
                visible: picker.hovered
                text: qsTr("Velg notat")
            }
            onClicked: noteMenu.open()
            contentItem: Row {
                spacing: OrvaneSpacing.xSmall
                Text {
                    anchors.verticalCenter: parent.verticalCenter
                    width: Math.min(implicitWidth, 340)
                    text: root.pane.header.selectedNoteTitle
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

            OrvaneMenu {
                id: noteMenu
                objectName: "noteMenu"
                y: picker.height

                Instantiator {
                    model: root.pane.header.noteTitles
                    delegate: OrvaneMenuItem {
                        required property int index
                        required property string modelData
                        text: modelData
                        checkable: true
                        checked: index === root.pane.header.selectedNoteIndex
                        onTriggered: root.pane.header.selectNoteAt(index)
                    }
                    onObjectAdded: (index, object) => noteMenu.insertItem(index, object)
                    onObjectRemoved: (index, object) => noteMenu.removeItem(object)
                }
            }
        }
        Text {
            objectName: "noteCounter"
            anchors.verticalCenter: parent.verticalCenter
            text: root.pane.header.navigationText
            font: OrvaneFont.caption
            color: OrvaneColor.textSecondary
        }
        NavigationButton {
            objectName: "nextNote"
            symbol: "chevron.right"
            Accessible.name: qsTr("Neste notat")
            help: qsTr("Neste notat")
            enabled: root.pane.header.canSelectNext
            onClicked: root.pane.header.selectNext()
        }
    }

    // The template fields of the recording that runs for this session.
    RecordingDetailsSection {
        objectName: "recordingDetails"
        width: parent.width
        visible: root.pane.showsRecordingDetails
        form: root.pane.recordingDetails
    }

    component NavigationButton: AbstractButton {
        id: navigation
        property string symbol
        property string help
        anchors.verticalCenter: parent ? parent.verticalCenter : undefined
        width: 20
        height: 20
        focusPolicy: Qt.StrongFocus
        hoverEnabled: true
        OrvaneToolTip {
            visible: navigation.hovered
            text: navigation.help
        }
        contentItem: OrvaneIcon {
            name: navigation.symbol
            color: navigation.enabled ? OrvaneColor.textPrimary : OrvaneColor.tertiaryLabel
        }
    }

    Row {
        x: OrvaneSpacing.large
        spacing: OrvaneSpacing.xSmallPlus
        visible: root.pane.actions.showsFinalizeRow
        height: visible ? implicitHeight + 8 : 0

        OrvaneButton {
            objectName: "finalizeButton"
            prominent: true
            enabled: !root.pane.actions.finalizingInput
            text: qsTr("Avslutt opptak")
            onClicked: root.pane.actions.finalizeRecording()
        }
        Spinner {
            anchors.verticalCenter: parent.verticalCenter
            visible: root.pane.actions.finalizingInput
        }
    }

    Text {
        objectName: "finalizationError"
        x: OrvaneSpacing.large
        width: parent.width - 2 * OrvaneSpacing.large
        visible: text !== ""
        text: root.pane.actions.finalizationError
        font: OrvaneFont.caption
        color: OrvaneColor.systemRed
        wrapMode: Text.WordWrap
        bottomPadding: OrvaneSpacing.small
    }

    Text {
        x: OrvaneSpacing.large
        width: parent.width - 2 * OrvaneSpacing.large
        visible: text !== ""
        text: root.pane.actions.exportError
        font: OrvaneFont.caption
        color: OrvaneColor.systemRed
        wrapMode: Text.WordWrap
        bottomPadding: OrvaneSpacing.small
    }

    Text {
        objectName: "discardError"
        x: OrvaneSpacing.large
        width: parent.width - 2 * OrvaneSpacing.large
        visible: text !== ""
        text: root.pane.actions.discardError
        font: OrvaneFont.caption
        color: OrvaneColor.systemRed
        wrapMode: Text.WordWrap
        bottomPadding: OrvaneSpacing.small
    }

    Rectangle {
        width: parent.width
        height: 1
        color: OrvaneColor.divider
    }
}
