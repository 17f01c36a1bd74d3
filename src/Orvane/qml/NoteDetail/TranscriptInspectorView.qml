import QtQuick
import QtQuick.Controls
import OrvaneDesign
import Orvane.NoteDetail

// The transcript column: the recording's player on top, and under it the
// transcript or the state that stands in for it. It shows a note detail
// pane, or whatever other source its owner hands it.
Item {
    id: root

    property NoteDetailPane pane: null
    property TranscriptInspectorSource source: null
    readonly property TranscriptInspector inspector: inspector

    TranscriptInspector {
        id: inspector
        pane: root.pane
    }

    Binding {
        target: inspector
        property: "source"
        value: root.source
        when: root.source !== null
    }

    Column {
        id: header
        width: parent.width
        visible: inspector.playerBar !== null

        Loader {
            x: 10
            width: parent.width - 20
            height: item ? item.implicitHeight + 16 : 0
            active: inspector.playerBar !== null
            sourceComponent: AudioPlayerBarView {
                y: 8
                width: parent ? parent.width : 0
                bar: inspector.playerBar
            }
        }

        Rectangle {
            width: parent.width
            height: 1
            color: OrvaneColor.divider
        }
    }

    Item {
        anchors.top: header.visible ? header.bottom : parent.top
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom

        Row {
            objectName: "transcriptProgress"
            anchors.horizontalCenter: parent.horizontalCenter
            y: 32
            spacing: OrvaneSpacing.small
            visible: inspector.content === TranscriptInspector.Loading
                     || inspector.content === TranscriptInspector.Transcribing

            Spinner {
                anchors.verticalCenter: parent.verticalCenter
                size: OrvaneFont.body.pixelSize
            }
            Text {
                anchors.verticalCenter: parent.verticalCenter
                text: inspector.title
                textFormat: Text.PlainText
                font: OrvaneFont.body
                color: OrvaneColor.textSecondary
            }
        }

        Loader {
            anchors.fill: parent
            active: inspector.content === TranscriptInspector.Ready
            sourceComponent: TranscriptViewList { transcript: inspector.transcript }
        }

        OrvaneEmptyState {
            objectName: "transcriptState"
            anchors.fill: parent
            visible: inspector.content === TranscriptInspector.Unavailable
                     || inspector.content === TranscriptInspector.Failed
                     || inspector.content === TranscriptInspector.FetchFailed
            icon: inspector.content === TranscriptInspector.Unavailable ? "text.bubble"
                  : inspector.content === TranscriptInspector.FetchFailed ? "wifi.exclamationmark"
                  : "exclamationmark.triangle"
            title: inspector.title
            message: inspector.message
            ctaLabel: inspector.retryLabel
            onCtaTriggered: inspector.retry()
        }
    }
}
