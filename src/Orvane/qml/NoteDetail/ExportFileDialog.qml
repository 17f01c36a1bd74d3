import QtQuick
import QtQuick.Dialogs
import Orvane.NoteDetail

// The save dialog of a note export: opens when the chooser asks and hands
// back the file or the cancellation.
FileDialog {
    id: dialog

    required property ExportFileChooser chooser

    fileMode: FileDialog.SaveFile
    onAccepted: dialog.chooser.accept(selectedFile)
    onRejected: dialog.chooser.reject()

    property Connections requests: Connections {
        target: dialog.chooser
        function onRequested(fileName, message) {
            dialog.title = message
            dialog.currentFile = fileName
            dialog.open()
        }
    }
}
