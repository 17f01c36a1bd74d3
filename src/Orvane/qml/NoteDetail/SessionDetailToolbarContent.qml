import QtQuick
import QtQuick.Controls
import OrvaneDesign
import Orvane.NoteDetail

// The controls at the trailing end of a window's toolbar above one session:
// what they show and what they run belong to the pane that owns `toolbar`.
Row {
    id: root

    required property SessionDetailToolbarModel toolbar
    // The host's share popover state; the share button only opens it.
    property bool showsSharePanel: false
    // The share panel for the selected note, made by the host.
    property Component sharePanel: null
    // A narrow host shows the symbols without their titles, which stay as
    // tooltips and as names for assistive technology.
    property bool compact: false

    spacing: OrvaneSpacing.small

    // A toolbar button: its symbol before its title, its help on hover.
    component ToolbarButton: OrvaneButton {
        id: button
        property string symbol
        property string help
        property bool symbolOnly: false
        property color tint: OrvaneColor.textPrimary
        Accessible.name: button.text
        Accessible.description: button.help
        OrvaneToolTip {
            visible: (button.help !== "" || button.symbolOnly) && button.hovered
            text: button.help !== "" ? button.help : button.text
        }
        contentItem: Row {
            spacing: OrvaneSpacing.xSmall
            opacity: button.enabled ? 1 : 0.4
            OrvaneIcon {
                anchors.verticalCenter: parent.verticalCenter
                width: OrvaneFont.body.pixelSize
                height: width
                name: button.symbol
                color: button.tint
            }
            Text {
                anchors.verticalCenter: parent.verticalCenter
                visible: !button.symbolOnly
                text: button.text
                font: button.font
                color: button.tint
            }
        }
    }

    ToolbarButton {
        objectName: "transcriptToggle"
        symbolOnly: root.compact
        visible: root.toolbar.showsTranscriptToggle
        text: qsTr("Transkript")
        symbol: root.toolbar.transcriptSymbol
        help: root.toolbar.transcriptHelp
        onClicked: root.toolbar.toggleTranscript()
    }

    ToolbarButton {
        objectName: "sourcesToggle"
        symbolOnly: root.compact
        visible: root.toolbar.showsNoteControls
        text: qsTr("Kilder")
        symbol: root.toolbar.sourcesSymbol
        help: root.toolbar.sourcesHelp
        onClicked: root.toolbar.toggleSources()
    }

    ToolbarButton {
        id: shareButton
        objectName: "shareButton"
        symbolOnly: root.compact
        visible: root.toolbar.showsNoteControls
        enabled: root.toolbar.shareEnabled
        text: qsTr("Del…")
        symbol: "square.and.arrow.up"
        onClicked: root.showsSharePanel = true

        Popup {
            objectName: "sharePopover"
            y: shareButton.height + OrvaneSpacing.xSmall
            x: Math.min(0, root.width - shareButton.x - width)
            padding: 0
            // Takes the keys, so Escape closes it.
            focus: true
            visible: root.showsSharePanel
            onClosed: root.showsSharePanel = false
            background: null

            Loader {
                active: root.showsSharePanel && root.sharePanel !== null && root.toolbar.selectedNoteID !== ""
                sourceComponent: root.sharePanel
            }
        }
    }

    ToolbarButton {
        id: statusButton
        objectName: "statusMenuButton"
        symbolOnly: root.compact
        visible: root.toolbar.showsNoteControls
        enabled: root.toolbar.statusMenuEnabled
        text: root.toolbar.statusLabel
        symbol: root.toolbar.statusSymbol
        onClicked: statusMenu.popup(statusButton, 0, statusButton.height)

        OrvaneMenu {
            id: statusMenu
            objectName: "statusMenu"

            OrvaneMenuItem {
                text: qsTr("Endre status")
                enabled: false
                contentItem: Text {
                    text: parent.text
                    leftPadding: OrvaneSpacing.small
                    font: OrvaneFont.caption
                    color: OrvaneColor.textSecondary
                }
            }
            Instantiator {
                model: root.toolbar.statusChoices
                delegate: OrvaneMenuItem {
                    required property var modelData
                    objectName: "status:" + modelData.raw
                    text: modelData.label
                    symbol: modelData.symbol
                    onTriggered: root.toolbar.setStatus(modelData.raw)
                }
                onObjectAdded: (index, object) => statusMenu.insertItem(index + 1, object)
                onObjectRemoved: (index, object) => statusMenu.removeItem(object)
            }
        }
    }

    ToolbarButton {
        id: moreButton
        objectName: "moreMenuButton"
        symbolOnly: root.compact
        visible: root.toolbar.showsNoteControls
        text: qsTr("Mer")
        symbol: "ellipsis"
        onClicked: moreMenu.popup(moreButton, moreButton.width - moreMenu.width, moreButton.height)

        OrvaneMenu {
            id: moreMenu
            objectName: "moreMenu"
            // Makes the entry of the export submenu, the only one made here.
            delegate: OrvaneMenuItem {
                objectName: "exportItem"
                symbol: "square.and.arrow.down"
                enabled: root.toolbar.exportEnabled
            }

            OrvaneMenuItem {
                text: qsTr("Nytt notat fra mal…")
                symbol: "plus.square.on.square"
                onTriggered: root.toolbar.addNote()
            }
            OrvaneMenuItem {
                objectName: "copyItem"
                text: root.toolbar.copyLabel
                symbol: root.toolbar.copySymbol
                enabled: root.toolbar.copyEnabled
                onTriggered: root.toolbar.copyNote()
            }
            OrvaneMenu {
                id: exportMenu
                objectName: "exportMenu"
                title: qsTr("Eksporter…")

                OrvaneMenuItem {
                    objectName: "exportPDFItem"
                    text: qsTr("Eksporter som PDF…")
                    onTriggered: root.toolbar.exportPDF()
                }
                OrvaneMenuItem {
                    objectName: "exportMarkdownItem"
                    text: qsTr("Eksporter som Markdown…")
                    onTriggered: root.toolbar.exportMarkdown()
                }
            }
            OrvaneMenuSeparator {}
            OrvaneMenuItem {
                objectName: "deleteNoteItem"
                visible: root.toolbar.showsDeleteNote
                height: visible ? implicitHeight : 0
                enabled: root.toolbar.deleteNoteEnabled
                destructive: true
                text: qsTr("Slett bare dette notatet")
                onTriggered: root.toolbar.deleteNote()
            }
            OrvaneMenuItem {
                objectName: "deleteSessionItem"
                destructive: true
                text: qsTr("Slett…")
                onTriggered: root.toolbar.deleteSession()
            }
        }
    }
}
