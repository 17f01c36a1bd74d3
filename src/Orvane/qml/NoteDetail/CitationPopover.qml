import QtQuick
import QtQuick.Controls
import OrvaneDesign
import Orvane.NoteDetail

// The source of a clicked citation: its label, the speaker, the quoted
// passage and the jump into the transcript, pointing at the click.
Popup {
    id: root

    required property CitedNoteDocument document
    required property Item anchorItem

    readonly property rect anchorRect: document.popoverAnchor
    readonly property bool anchored: anchorRect.width > 0 && anchorRect.height > 0

    parent: anchorItem
    x: Math.max(0, Math.min((anchored ? anchorRect.x : anchorItem.width / 2) - width / 2, anchorItem.width - width))
    y: (anchored ? anchorRect.y : anchorItem.height / 2) + OrvaneSpacing.medium
    width: 320
    padding: OrvaneSpacing.medium
    closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside
    // The popover takes the keys while open, so that Escape reaches it, and
    // gives the focus back to where it was when it closes.
    focus: true
    property Item returnFocusTo: null
    onAboutToShow: returnFocusTo = anchorItem.Window.activeFocusItem || anchorItem
    onClosed: {
        if (document.popoverOpen)
            document.dismiss()
        // Unless a press outside gave it to another control already.
        const now = anchorItem.Window.activeFocusItem
        if (returnFocusTo && (!now || now === anchorItem.Window.contentItem))
            returnFocusTo.forceActiveFocus(Qt.PopupFocusReason)
        returnFocusTo = null
    }

    Connections {
        target: root.document
        function onActiveCitationChanged() {
            if (root.document.popoverOpen)
                root.open()
            else
                root.close()
        }
    }

    background: Rectangle {
        color: OrvaneColor.surface
        radius: OrvaneRadius.medium
        border.color: OrvaneColor.border
    }

    contentItem: Column {
        spacing: OrvaneSpacing.smallPlus

        Row {
            spacing: OrvaneSpacing.small
            width: parent.width

            Text {
                objectName: "popoverSource"
                anchors.verticalCenter: parent.verticalCenter
                text: root.document.popoverSourceLabel
                textFormat: Text.PlainText
                font: OrvaneFont.weighted(OrvaneFont.caption, Font.DemiBold)
                color: OrvaneColor.textSecondary
                elide: Text.ElideRight
                width: Math.min(implicitWidth, parent.width - speaker.width - parent.spacing)
            }

            Rectangle {
                id: speaker
                anchors.verticalCenter: parent.verticalCenter
                visible: root.document.popoverSpeakerName !== ""
                width: visible ? speakerText.implicitWidth + 12 : 0
                height: speakerText.implicitHeight + 4
                radius: OrvaneRadius.xSmall
                color: "transparent"
                border.color: OrvaneColor.quaternaryLabel

                Text {
                    id: speakerText
                    objectName: "popoverSpeaker"
                    anchors.centerIn: parent
                    text: root.document.popoverSpeakerName
                    textFormat: Text.PlainText
                    font: OrvaneFont.weighted(OrvaneFont.caption2, Font.DemiBold)
                    color: OrvaneColor.textPrimary
                }
            }
        }

        Row {
            spacing: OrvaneSpacing.small
            width: parent.width
            visible: root.document.popoverQuoteText !== ""

            Rectangle {
                width: 2
                height: quote.height
                radius: 1
                color: OrvaneColor.withOpacity(OrvaneColor.accent, 0.35)
            }

            TextEdit {
                id: quote
                objectName: "popoverQuote"
                width: parent.width - 10
                text: root.document.popoverQuoteText
                textFormat: TextEdit.PlainText
                readOnly: true
                selectByMouse: true
                wrapMode: TextEdit.Wrap
                font: OrvaneFont.callout
                color: OrvaneColor.textPrimary
            }
        }

        OrvaneButton {
            objectName: "popoverJump"
            visible: root.document.popoverCanJump
            text: qsTr("Vis i transkript")
            onClicked: root.document.jump()
        }
    }
}
