import QtQuick
import OrvaneDesign
import Orvane.NoteDetail

// The note area when it shows no document: the loading indicator, a waiting
// placeholder while the note is being written, or the state that explains
// why there is no text, with at most one button. The pane decides which.
Item {
    id: root

    required property NoteDetailPane pane

    readonly property bool waiting: pane.content.bodyKind === NoteDetailContent.Generating
                                    || pane.content.bodyKind === NoteDetailContent.Queued
                                    || pane.content.bodyKind === NoteDetailContent.QueuedRetry

    Loader {
        anchors.fill: parent
        active: root.pane.content.bodyKind === NoteDetailContent.Loading
        sourceComponent: DelayedProgressView { label: root.pane.content.bodyTitle }
    }

    // Keyed by the note: another note gets a fresh placeholder and timer.
    Repeater {
        model: root.waiting ? [root.pane.content.noteIdentity] : []
        delegate: TimeoutablePlaceholder {
            objectName: "waitingPlaceholder"
            width: root.width
            height: root.height
            symbol: root.pane.content.bodyIcon
            tint: root.pane.content.bodyTint === 2 ? OrvaneColor.systemOrange : OrvaneColor.systemBlue
            title: root.pane.content.bodyTitle
            subtitle: root.pane.content.bodyMessage
            onRetry: root.pane.content.retryGeneration()
        }
    }

    OrvaneEmptyState {
        objectName: "noteState"
        anchors.fill: parent
        visible: root.pane.content.bodyKind !== NoteDetailContent.Loading && !root.waiting
        icon: root.pane.content.bodyIcon
        title: root.pane.content.bodyTitle
        message: root.pane.content.bodyMessage
        ctaLabel: root.pane.content.bodyAction
        onCtaTriggered: root.pane.content.triggerBodyAction()
    }
}
