import QtQuick
import Orvane.NotesList
import Orvane.Shell

// The main window's sidebar and the notes list side by side, as the window
// lays them out, for dragging rows between them.
Item {
    id: root

    required property var shell
    required property NotesHistoryModel notes

    Component.onCompleted: root.shell.splitViewShown()

    Sidebar {
        id: sidebar
        objectName: "sidebar"
        anchors.top: parent.top
        anchors.bottom: parent.bottom
        anchors.left: parent.left
        width: 220
        shell: root.shell
    }

    NotesHistoryPane {
        anchors.top: parent.top
        anchors.bottom: parent.bottom
        anchors.left: sidebar.right
        anchors.right: parent.right
        notes: root.notes
    }
}
