import QtQuick
import OrvaneDesign
import Orvane.NoteDetail

// The save dialog of a note export: opens when the chooser asks and hands
// back the file or the cancellation.
OrvaneFileDialog {
    id: dialog

    required property ExportFileChooser chooser

    onChosen: file => dialog.chooser.accept(file)
    onCancelled: dialog.chooser.reject()

    Connections {
        target: dialog.chooser
        function onRequested(fileName, message) {
            dialog.title = message
            dialog.ask(fileName)
        }
    }
}
