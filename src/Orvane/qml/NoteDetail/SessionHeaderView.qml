import QtQuick
import QtQuick.Controls
import OrvaneDesign
import Orvane.NoteDetail

// The session's editable title with its save indicator, its date and status,
// the step between notes and the finalize row with the error lines.
Column {
    id: root

    required property NoteDetailPane pane

    spacing: 0

    Item {
        width: parent.width
        height: 18
    }

    Row {
        x: OrvaneSpacing.large
        width: parent.width - 2 * OrvaneSpacing.large
        spacing: OrvaneSpacing.small

        TextField {
            id: title
            objectName: "titleField"
            width: parent.width - saveState.width - parent.spacing
            text: root.pane.titleDraft
            // A title set from outside shows from its start, not scrolled
            // to its end, in a narrow column.
            onTextChanged: if (!activeFocus) cursorPosition = 0
            placeholderText: root.pane.titlePlaceholder
            font: OrvaneFont.weighted(OrvaneFont.title, Font.DemiBold)
            color: OrvaneColor.textPrimary
            placeholderTextColor: OrvaneColor.tertiaryLabel
            background: null
            leftPadding: 0
            rightPadding: 0
            Accessible.name: qsTr("Tittel")
            onTextEdited: root.pane.titleDraft = text
            onAccepted: root.pane.submitTitle()
            onActiveFocusChanged: if (!activeFocus && root.pane.titleChanged) root.pane.submitTitle()
        }

        Text {
            id: saveState
            anchors.verticalCenter: parent.verticalCenter
            text: root.pane.titleStatus === NoteDetailPane.Saving ? qsTr("Lagrer…")
                  : root.pane.titleStatus === NoteDetailPane.Saved ? qsTr("Lagret")
                  : root.pane.titleStatus === NoteDetailPane.SaveFailed ? root.pane.titleError : ""
            font: OrvaneFont.caption
            color: root.pane.titleStatus === NoteDetailPane.SaveFailed ? OrvaneColor.systemRed : OrvaneColor.textSecondary
        }
    }

    Flow {
        x: OrvaneSpacing.large
        width: parent.width - 2 * OrvaneSpacing.large
        spacing: OrvaneSpacing.medium
        topPadding: OrvaneSpacing.xSmall

        Text {
            objectName: "dateText"
            visible: text !== ""
            text: root.pane.dateText
            font: OrvaneFont.callout
            color: OrvaneColor.textSecondary
        }
        StatusBadgeLabel {
            objectName: "statusBadge"
            visible: root.pane.hasStatusBadge
            kind: root.pane.badgeKind
            symbol: root.pane.badgeSymbol
            label: root.pane.badgeLabel
            originLabel: root.pane.originLabel
            originSymbol: root.pane.originSymbol
        }
    }

    Item {
        width: parent.width
        height: root.pane.showsNavigation ? 8 : 14
    }

    Row {
        x: OrvaneSpacing.large
        spacing: 6
        visible: root.pane.showsNavigation
        height: visible ? implicitHeight + 8 : 0

        OrvaneButton {
            text: qsTr("Forrige notat")
            enabled: root.pane.canSelectPrevious
            onClicked: root.pane.selectPrevious()
        }
        Text {
            anchors.verticalCenter: parent.verticalCenter
            text: root.pane.navigationText
            font: OrvaneFont.caption
            color: OrvaneColor.textSecondary
        }
        OrvaneButton {
            text: qsTr("Neste notat")
            enabled: root.pane.canSelectNext
            onClicked: root.pane.selectNext()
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

    Rectangle {
        width: parent.width
        height: 1
        color: OrvaneColor.divider
    }
}
