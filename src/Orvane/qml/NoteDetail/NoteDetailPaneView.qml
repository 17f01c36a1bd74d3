import QtQuick
import QtQuick.Controls
import OrvaneDesign
import Orvane.NoteDetail
import Orvane.Markdown
import Orvane.Tray

// One session: the live recording header while this application records
// it, its header, the note document (or the note's state) and, when open,
// the reference column with the player and the transcript or sources state.
Item {
    id: root

    required property NoteDetailPane pane

    Component.onCompleted: {
        pane.appear()
        pane.setShownBy(root, shown)
    }
    Component.onDestruction: {
        pane.setShownBy(root, false)
        pane.disappear()
    }

    // On screen: in a window that is open (a minimised one still counts: its
    // audio is one click away) and not behind another page of it.
    readonly property bool shown: visible && Window.window !== null && Window.visibility !== Window.Hidden
    onShownChanged: pane.setShownBy(root, shown)

    Rectangle {
        anchors.fill: parent
        color: OrvaneColor.background
    }

    SessionLiveHeader {
        id: liveHeader
        app: root.pane.app
        sessionID: root.pane.sessionID
    }

    Item {
        id: main
        anchors.left: parent.left
        anchors.top: parent.top
        anchors.bottom: parent.bottom
        anchors.right: inspector.visible ? inspector.left : parent.right

        // Made anew each time it shows, so its time starts from zero.
        Loader {
            id: liveHeaderHost
            width: parent.width
            height: active && item ? item.implicitHeight : 0
            active: liveHeader.shown
            sourceComponent: Column {
                RecordingLiveHeader {
                    width: liveHeaderHost.width
                    live: liveHeader.live
                    microphones: liveHeader.microphones
                }
                Rectangle {
                    width: liveHeaderHost.width
                    height: 1
                    color: OrvaneColor.divider
                }
            }
        }

        MarkdownDocumentView {
            id: documentView
            objectName: "documentView"
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.top: liveHeaderHost.bottom
            anchors.bottom: parent.bottom
            visible: root.pane.content.bodyKind === NoteDetailContent.Document
            document: root.pane.content.document
            header: SessionHeaderView {
                width: documentView.width
                pane: root.pane
            }

            CitationPopover {
                document: root.pane.content.document
                anchorItem: documentView.textEdit
            }
        }

        // Without a document the head and the note's state share the pane;
        // where an open "Detaljer" leaves them too little room they scroll
        // instead of pushing the state out of the pane.
        Flickable {
            id: plain
            objectName: "plainContent"
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.top: liveHeaderHost.bottom
            anchors.bottom: parent.bottom
            visible: !documentView.visible
            contentWidth: width
            contentHeight: plainColumn.height
            boundsBehavior: Flickable.StopAtBounds
            clip: true
            ScrollBar.vertical: ScrollBar { policy: ScrollBar.AsNeeded }

            Column {
                id: plainColumn
                width: plain.width

                SessionHeaderView {
                    id: plainHeader
                    width: parent.width
                    pane: root.pane
                }

                Item {
                    width: parent.width
                    height: Math.max(plain.height - plainHeader.height, 160)

                    NoteContentView {
                        anchors.fill: parent
                        pane: root.pane
                    }
                }
            }
        }
    }

    Rectangle {
        id: inspector
        objectName: "referenceInspector"
        anchors.right: parent.right
        anchors.top: parent.top
        anchors.bottom: parent.bottom
        // At most half the pane: in the main window's default size the pane
        // is about 440 wide, and a fixed 340 left the note beside it a word wide.
        width: Math.min(Math.max(340, Math.min(420, root.width * 0.4)), Math.round(root.width / 2))
        visible: root.pane.references.showsReferenceInspector
        color: OrvaneColor.surface

        Rectangle {
            width: 1
            height: parent.height
            color: OrvaneColor.divider
        }

        // The transcript or the sources, filling the column from the top.
        Loader {
            objectName: "referenceContent"
            anchors.top: parent.top
            anchors.left: parent.left
            anchors.leftMargin: 1
            anchors.right: parent.right
            anchors.bottom: parent.bottom
            active: root.pane.references.showsReferenceInspector
            sourceComponent: root.pane.references.referenceSection === NoteDetailReferences.Sources ? sourcesContent : transcriptContent
        }

        Component {
            id: transcriptContent
            TranscriptInspectorView { pane: root.pane }
        }

        Component {
            id: sourcesContent
            SourcesViewPage { pane: root.pane }
        }
    }

    component DeleteConfirmation: Popup {
        id: confirmation
        property string title
        property string message
        // Follows the pane's flag; closing by Escape lowers it.
        property bool shown
        signal confirmed()
        onShownChanged: shown ? open() : close()
        anchors.centerIn: parent
        width: Math.min(420, root.width - 2 * OrvaneSpacing.large)
        padding: OrvaneSpacing.large
        modal: true
        Overlay.modal: Rectangle { color: OrvaneColor.scrim }
        closePolicy: Popup.CloseOnEscape
        focus: true
        readonly property DialogAccess access: DialogAccess {
            popup: confirmation; name: confirmation.title; description: confirmation.message
        }
        onClosed: if (shown) root.pane.actions.cancelDeletion()
        background: Rectangle {
            color: OrvaneColor.surface
            radius: OrvaneRadius.large
            border.color: OrvaneColor.border
        }
        contentItem: Column {
            spacing: OrvaneSpacing.medium

            Text {
                width: confirmation.availableWidth
                text: confirmation.title
                font: OrvaneFont.weighted(OrvaneFont.headline, Font.DemiBold)
                color: OrvaneColor.textPrimary
                wrapMode: Text.WordWrap
            }
            Text {
                width: confirmation.availableWidth
                text: confirmation.message
                textFormat: Text.PlainText
                font: OrvaneFont.body
                color: OrvaneColor.textSecondary
                wrapMode: Text.WordWrap
            }
            Row {
                anchors.right: parent.right
                spacing: OrvaneSpacing.small
                OrvaneButton {
                    text: qsTr("Avbryt")
                    onClicked: confirmation.close()
                }
                OrvaneButton {
                    prominent: true
                    destructive: true
                    text: qsTr("Slett")
                    onClicked: confirmation.confirmed()
                }
            }
        }
    }

    DeleteConfirmation {
        objectName: "deleteNoteConfirmation"
        title: qsTr("Slett bare dette notatet?")
        message: root.pane.actions.deleteNoteMessage
        shown: root.pane.actions.pendingDeleteNote
        onConfirmed: root.pane.actions.confirmDeleteNote()
    }

    DeleteConfirmation {
        objectName: "deleteDocumentConfirmation"
        title: qsTr("Slett dette dokumentet?")
        message: root.pane.actions.deleteDocumentMessage
        shown: root.pane.actions.pendingDeleteWholeSession
        onConfirmed: root.pane.actions.confirmDeleteDocument()
    }

    // Where an export goes.
    ExportFileDialog {
        chooser: root.pane.actions.exportFileChooser
    }
}
