import QtQuick
import QtQuick.Window
import OrvaneDesign
import Orvane.Compose
import Orvane.NoteDetail
import Orvane.Sharing
import Orvane.Updates

// The "Notat" window of one session: its detail once the session is known,
// else the loading indicator or the failure with a retry.
Window {
    id: window

    required property SessionViewerWindow viewer
    // Holds the compose pane while the session has no note to show.
    required property QtObject sessionCompose
    // The application model and the updater, for the version gate.
    property QtObject app
    property UpdateController updater: null
    // Makes the share panel of the toolbar's "Del…".
    property QtObject shares: null

    width: 860
    height: 680
    minimumWidth: 620
    minimumHeight: 440
    title: viewer.windowTitle
    color: OrvaneColor.background

    Component.onCompleted: viewer.appear()
    onClosing: viewer.disappear()

    Connections {
        target: window.viewer
        function onCloseRequested() { window.close() }
    }

    VersionGatedContent {
        anchors.fill: parent
        app: window.app
        onUpdateRequested: if (window.updater) window.updater.checkForUpdates()

        Item {
            // A session without a note to show gets its compose pane.
            readonly property bool composes: window.sessionCompose.compose !== null

            // The window's toolbar, at its trailing end, above the note or
            // the compose pane, whichever of them owns it.
            Rectangle {
                id: toolbarBar
                anchors.top: parent.top
                anchors.left: parent.left
                anchors.right: parent.right
                visible: window.viewer.pane !== null || parent.composes
                height: visible ? toolbar.implicitHeight + 2 * OrvaneSpacing.small : 0
                color: OrvaneColor.background

                SessionDetailToolbarContent {
                    id: toolbar
                    objectName: "detailToolbar"
                    anchors.right: parent.right
                    anchors.rightMargin: OrvaneSpacing.medium
                    anchors.verticalCenter: parent.verticalCenter
                    compact: window.width < 560
                    toolbar: window.viewer.toolbar
                    sharePanel: Component {
                        SharePanel {
                            id: sessionSharePanel
                            share: window.shares ? window.shares.sharePanelFor(sessionSharePanel,
                                                                               window.viewer.toolbar.selectedNoteID)
                                                 : null
                        }
                    }
                }

                Rectangle {
                    anchors.bottom: parent.bottom
                    width: parent.width
                    height: 1
                    color: OrvaneColor.divider
                }
            }

            Loader {
                anchors.top: toolbarBar.bottom
                anchors.left: parent.left
                anchors.right: parent.right
                anchors.bottom: parent.bottom
                active: window.viewer.pane !== null && !parent.composes
                sourceComponent: NoteDetailPaneView {
                    objectName: "noteDetail"
                    pane: window.viewer.pane
                }
            }

            Loader {
                anchors.top: toolbarBar.bottom
                anchors.left: parent.left
                anchors.right: parent.right
                anchors.bottom: parent.bottom
                active: parent.composes
                sourceComponent: SessionComposeDetail {
                    objectName: "composeDetail"
                    compose: window.sessionCompose.compose
                }
            }

            AddNoteSheet {
                readonly property bool wanted: window.viewer.pane !== null && window.viewer.pane.showAddNoteSheet
                onWantedChanged: if (wanted) show(window.app, window.viewer.sessionID)
                onClosed: if (window.viewer.pane) window.viewer.pane.showAddNoteSheet = false
                onAdded: noteID => window.viewer.pane.selectNote(noteID)
            }

            Row {
                objectName: "viewerLoading"
                anchors.centerIn: parent
                spacing: OrvaneSpacing.small
                visible: window.viewer.pane === null && window.viewer.isLoading

                Spinner {
                    anchors.verticalCenter: parent.verticalCenter
                    size: OrvaneFont.body.pixelSize
                }
                Text {
                    anchors.verticalCenter: parent.verticalCenter
                    text: qsTr("Laster notat…")
                    font: OrvaneFont.body
                    color: OrvaneColor.textSecondary
                }
            }

            OrvaneEmptyState {
                objectName: "viewerFailure"
                anchors.fill: parent
                visible: window.viewer.pane === null && window.viewer.showsFailure
                icon: "doc.text.magnifyingglass"
                title: qsTr("Kunne ikke åpne notatet")
                message: window.viewer.failureMessage
                ctaLabel: qsTr("Prøv igjen")
                onCtaTriggered: window.viewer.retry()
            }
        }
    }
}
