import QtQuick
import QtQuick.Controls
import OrvaneDesign
import Orvane.NoteDetail

// One session: its header, the note document (or the note's state) and,
// when open, the reference column with the player and the transcript or
// sources state.
Item {
    id: root

    required property NoteDetailPane pane

    Component.onCompleted: pane.appear()
    Component.onDestruction: pane.disappear()

    Rectangle {
        anchors.fill: parent
        color: OrvaneColor.background
    }

    Item {
        id: main
        anchors.left: parent.left
        anchors.top: parent.top
        anchors.bottom: parent.bottom
        anchors.right: inspector.visible ? inspector.left : parent.right

        RecordingDetailsSection {
            id: details
            objectName: "recordingDetails"
            anchors.bottom: parent.bottom
            width: parent.width
            visible: root.pane.recordingDetails.shown
            form: root.pane.recordingDetails
        }

        MarkdownDocumentView {
            id: documentView
            objectName: "documentView"
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.top: parent.top
            anchors.bottom: details.visible ? details.top : parent.bottom
            visible: root.pane.bodyKind === NoteDetailPane.Document
            document: root.pane.document
            header: SessionHeaderView {
                width: documentView.width
                pane: root.pane
            }
        }

        Column {
            id: plain
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.top: parent.top
            anchors.bottom: details.visible ? details.top : parent.bottom
            visible: !documentView.visible

            SessionHeaderView {
                id: plainHeader
                width: parent.width
                pane: root.pane
            }

            Item {
                width: parent.width
                height: plain.height - plainHeader.height

                NoteContentView {
                    anchors.fill: parent
                    pane: root.pane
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
        width: Math.max(340, Math.min(420, root.width * 0.4))
        visible: root.pane.showsReferenceInspector
        color: OrvaneColor.surface

        Rectangle {
            width: 1
            height: parent.height
            color: OrvaneColor.divider
        }

        Column {
            x: OrvaneSpacing.large
            y: OrvaneSpacing.large
            width: parent.width - 2 * OrvaneSpacing.large
            spacing: OrvaneSpacing.medium

            EyebrowLabel {
                text: root.pane.referenceSection === NoteDetailPane.Sources ? qsTr("Kilder") : qsTr("Transkript")
            }

            Loader {
                width: parent.width
                active: root.pane.referenceSection === NoteDetailPane.Transcript && root.pane.playerBar !== null
                sourceComponent: AudioPlayerBarView {
                    width: parent ? parent.width : 0
                    bar: root.pane.playerBar
                }
            }

            // The sources while they load: under the column's top.
            Row {
                objectName: "sourcesLoading"
                topPadding: 32
                anchors.horizontalCenter: parent.horizontalCenter
                spacing: OrvaneSpacing.small
                visible: root.pane.referenceSection === NoteDetailPane.Sources && !root.pane.sourcesLoaded
                         && !root.pane.sourcesLoadFailed

                Spinner {
                    anchors.verticalCenter: sourcesLabel.verticalCenter
                    size: OrvaneFont.body.pixelSize
                }
                Text {
                    id: sourcesLabel
                    text: qsTr("Laster kilder…")
                    font: OrvaneFont.body
                    color: OrvaneColor.textSecondary
                }
            }

            OrvaneEmptyState {
                objectName: "referenceError"
                width: parent.width
                height: implicitHeight
                visible: root.pane.referenceSection === NoteDetailPane.Sources ? root.pane.sourcesLoadFailed
                                                                               : root.pane.transcriptLoadFailed
                icon: root.pane.referenceSection === NoteDetailPane.Sources ? "wifi.exclamationmark"
                                                                            : "exclamationmark.triangle.fill"
                title: root.pane.referenceSection === NoteDetailPane.Sources ? qsTr("Kunne ikke hente kildene")
                                                                             : qsTr("Kunne ikke hente transkriptet")
                message: qsTr("Sjekk nettforbindelsen og prøv igjen.")
                ctaLabel: qsTr("Prøv igjen")
                onCtaTriggered: root.pane.retryReferenceSection()
            }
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
        closePolicy: Popup.CloseOnEscape
        onClosed: if (shown) root.pane.cancelDeletion()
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
                    text: qsTr("Slett")
                    onClicked: confirmation.confirmed()
                }
            }
        }
    }

    DeleteConfirmation {
        objectName: "deleteNoteConfirmation"
        title: qsTr("Slett bare dette notatet?")
        message: root.pane.deleteNoteMessage
        shown: root.pane.pendingDeleteNote
        onConfirmed: root.pane.confirmDeleteNote()
    }

    DeleteConfirmation {
        objectName: "deleteDocumentConfirmation"
        title: qsTr("Slett dette dokumentet?")
        message: root.pane.deleteDocumentMessage
        shown: root.pane.pendingDeleteWholeSession
        onConfirmed: root.pane.confirmDeleteDocument()
    }
}
