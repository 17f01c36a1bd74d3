import QtQuick
import OrvaneDesign
import Orvane.NoteDetail

// The note area when it shows no document: the loading indicator, a waiting
// placeholder while the note is being written, or the state that explains
// why there is no text, with at most one button. The pane decides which.
Item {
    id: root

    required property NoteDetailPane pane

    readonly property bool waiting: pane.bodyKind === NoteDetailPane.Generating
                                    || pane.bodyKind === NoteDetailPane.Queued
                                    || pane.bodyKind === NoteDetailPane.QueuedRetry

    Loader {
        anchors.fill: parent
        active: root.pane.bodyKind === NoteDetailPane.Loading
        sourceComponent: DelayedProgressView { label: root.pane.bodyTitle }
    }

    // Keyed by the note: another note gets a fresh placeholder and timer.
    Repeater {
        model: root.waiting ? [root.pane.noteIdentity] : []
        delegate: TimeoutablePlaceholder {
            objectName: "waitingPlaceholder"
            width: root.width
            height: root.height
            symbol: root.pane.bodyIcon
            tint: root.pane.bodyTint === 2 ? OrvaneColor.systemOrange : OrvaneColor.systemBlue
            title: root.pane.bodyTitle
            subtitle: root.pane.bodyMessage
            onRetry: root.pane.retryGeneration()
        }
    }

    OrvaneEmptyState {
        objectName: "noteState"
        anchors.fill: parent
        visible: root.pane.bodyKind !== NoteDetailPane.Loading && !root.waiting
        icon: root.pane.bodyIcon
        title: root.pane.bodyTitle
        message: root.pane.bodyMessage
        ctaLabel: root.pane.bodyAction
        onCtaTriggered: root.pane.triggerBodyAction()
    }
}
