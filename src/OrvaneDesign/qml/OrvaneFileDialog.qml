import QtQuick
import QtQuick.Controls
import QtQuick.Dialogs
import OrvaneDesign

// The file dialog of every export, download and import: a save dialog that
// proposes a name, or an open dialog. The desktop's own dialog where the
// desktop offers one; else the design's, in Norwegian, which says why when
// it cannot be built on this desktop, and the question ends as cancelled.
// Each starts in the folder the last dialog for the same kind of file chose.
Item {
    id: root

    // A save dialog; false asks for an existing file to open.
    property bool saving: true
    property string title
    property var nameFilters: []
    property string defaultSuffix

    // The chosen file's address (FileDialogSupport.localPath reads it).
    signal chosen(url file)
    signal cancelled()

    // proposedName names the file a save proposes; an open ignores it.
    function ask(proposedName) {
        chooser.ask(root.saving, root.title, proposedName, root.nameFilters, root)
    }

    function askStyled() {
        if (!FileDialogSupport.available()) {
            unavailable.open()
            chooser.reject()
            return
        }
        // Qt 6.4 looks for the dialog's window only when the dialog is made,
        // and a view put into its window afterwards leaves it without one.
        dialog.parentWindow = root.Window.window
        dialog.nameFilters = chooser.filters
        if (root.saving)
            dialog.selectedFile = chooser.start
        else
            dialog.currentFolder = chooser.start
        dialog.open()
        FileDialogSupport.fitColours(root)
    }

    Component.onCompleted: FileDialogSupport.useNorwegianLabels()

    FileChooser {
        id: chooser
        onStyledWanted: root.askStyled()
        onChosen: file => root.chosen(file)
        onCancelled: root.cancelled()
    }

    FileDialog {
        id: dialog
        title: root.title
        fileMode: root.saving ? FileDialog.SaveFile : FileDialog.OpenFile
        acceptLabel: root.saving ? qsTr("Lagre") : qsTr("Åpne")
        rejectLabel: qsTr("Avbryt")
        defaultSuffix: root.defaultSuffix
        onAccepted: {
            const file = chooser.completed(dialog.selectedFile)
            // Qt's own dialog never asks before a save replaces a file.
            if (root.saving && FileDialogSupport.fileExists(file)) {
                replace.file = file
                replace.open()
                return
            }
            chooser.accept(file)
        }
        onRejected: chooser.reject()
    }

    Popup {
        id: replace
        objectName: "fileDialogReplace"

        property url file

        parent: Overlay.overlay
        anchors.centerIn: parent
        modal: true
        focus: true
        closePolicy: Popup.CloseOnEscape
        width: Math.min(420, parent ? parent.width - 2 * OrvaneSpacing.large : 420)
        padding: OrvaneSpacing.xLarge
        readonly property DialogAccess access: DialogAccess {
            popup: replace; name: replaceTitle.text; description: replaceMessage.text
        }
        // Escape goes back to the dialog, as "Avbryt" does.
        onClosed: if (!replace.confirmed) replace.backToDialog()

        property bool confirmed: false
        onAboutToShow: replace.confirmed = false

        function backToDialog() {
            dialog.selectedFile = replace.file
            dialog.open()
            FileDialogSupport.fitColours(root)
        }

        background: Rectangle {
            radius: OrvaneRadius.large
            color: OrvaneColor.surface
            border.color: OrvaneColor.border
        }

        Overlay.modal: Rectangle {
            color: OrvaneColor.scrim
        }

        contentItem: Column {
            spacing: OrvaneSpacing.medium

            Text {
                id: replaceTitle
                objectName: "fileDialogReplaceTitle"
                width: replace.availableWidth
                text: qsTr("«%1» finnes allerede").arg(FileDialogSupport.fileName(replace.file))
                textFormat: Text.PlainText
                font: OrvaneFont.weighted(OrvaneFont.headline, Font.DemiBold)
                color: OrvaneColor.textPrimary
                wrapMode: Text.Wrap
            }

            Text {
                id: replaceMessage
                width: replace.availableWidth
                text: qsTr("Vil du erstatte den? Det som står i filen nå, blir borte.")
                textFormat: Text.PlainText
                font: OrvaneFont.body
                color: OrvaneColor.textSecondary
                wrapMode: Text.WordWrap
            }

            Row {
                anchors.right: parent.right
                spacing: OrvaneSpacing.small

                OrvaneButton {
                    objectName: "fileDialogReplaceCancel"
                    text: qsTr("Avbryt")
                    onClicked: replace.close()
                }

                OrvaneButton {
                    objectName: "fileDialogReplaceConfirm"
                    text: qsTr("Erstatt")
                    prominent: true
                    destructive: true
                    onClicked: {
                        replace.confirmed = true
                        replace.close()
                        chooser.accept(replace.file)
                    }
                }
            }
        }
    }

    Popup {
        id: unavailable
        objectName: "fileDialogUnavailable"
        parent: Overlay.overlay
        anchors.centerIn: parent
        modal: true
        focus: true
        closePolicy: Popup.CloseOnEscape
        width: Math.min(420, parent ? parent.width - 2 * OrvaneSpacing.large : 420)
        padding: OrvaneSpacing.xLarge
        readonly property DialogAccess access: DialogAccess {
            popup: unavailable; name: FileDialogSupport.unavailableTitle; description: unavailableMessage.text
        }

        background: Rectangle {
            radius: OrvaneRadius.large
            color: OrvaneColor.surface
            border.color: OrvaneColor.border
        }

        Overlay.modal: Rectangle {
            color: OrvaneColor.scrim
        }

        contentItem: Column {
            spacing: OrvaneSpacing.medium

            Text {
                width: unavailable.availableWidth
                text: FileDialogSupport.unavailableTitle
                textFormat: Text.PlainText
                font: OrvaneFont.weighted(OrvaneFont.headline, Font.DemiBold)
                color: OrvaneColor.textPrimary
                wrapMode: Text.WordWrap
            }

            Text {
                id: unavailableMessage
                objectName: "fileDialogUnavailableMessage"
                width: unavailable.availableWidth
                text: unavailable.visible ? FileDialogSupport.unavailableMessage() : ""
                textFormat: Text.PlainText
                font: OrvaneFont.body
                color: OrvaneColor.textSecondary
                wrapMode: Text.WordWrap
            }

            OrvaneButton {
                objectName: "fileDialogUnavailableOK"
                anchors.right: parent.right
                text: qsTr("OK")
                prominent: true
                onClicked: unavailable.close()
            }
        }
    }
}
