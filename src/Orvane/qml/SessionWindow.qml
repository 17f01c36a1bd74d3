import QtQuick
import QtQuick.Window
import OrvaneDesign
import Orvane.NoteDetail
import Orvane.Updates

// The "Notat" window of one session: its detail once the session is known,
// else the loading indicator or the failure with a retry.
Window {
    id: window

    required property SessionViewerWindow viewer
    // The application model and the updater, for the version gate.
    property QtObject app
    property UpdateController updater: null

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
            // The compose surface shows the same detail until the session's
            // compose pane takes its place here.
            Loader {
                anchors.fill: parent
                active: window.viewer.pane !== null
                sourceComponent: NoteDetailPaneView {
                    objectName: "noteDetail"
                    pane: window.viewer.pane
                }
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
