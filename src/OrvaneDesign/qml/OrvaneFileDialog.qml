import QtQuick
import QtQuick.Controls
import QtQuick.Dialogs
import OrvaneDesign

// The file dialog of every export, download and import: a save dialog that
// proposes a name, or an open dialog, in Norwegian. When the dialog cannot
// be built on this desktop it says why instead, and the question ends as
// cancelled.
Item {
    id: root

    // A save dialog; false asks for an existing file to open.
    property bool saving: true
    property string title
    property var nameFilters: []
    property string defaultSuffix

    // The chosen file's address, as Qt's dialog gives it
    // (FileDialogSupport.localPath reads it).
    signal chosen(url file)
    signal cancelled()

    // What the last save proposed: a name typed without an extension gets its.
    property string proposedName

    // proposedName names the file a save proposes; an open ignores it.
    function ask(proposedName) {
        root.proposedName = proposedName
        if (!FileDialogSupport.available()) {
            unavailable.open()
            root.cancelled()
            return
        }
        // Qt 6.4 looks for the dialog's window only when the dialog is made,
        // and a view put into its window afterwards leaves it without one.
        dialog.parentWindow = root.Window.window
        if (root.saving) {
            dialog.nameFilters = root.nameFilters.length > 0 ? root.nameFilters
                                                             : FileDialogSupport.saveFilters(proposedName)
            dialog.selectedFile = FileDialogSupport.proposedFile(proposedName)
        }
        else
            dialog.currentFolder = FileDialogSupport.startFolder()
        dialog.open()
        FileDialogSupport.fitColours(root)
    }

    Component.onCompleted: FileDialogSupport.useNorwegianLabels()

    FileDialog {
        id: dialog
        title: root.title
        fileMode: root.saving ? FileDialog.SaveFile : FileDialog.OpenFile
        acceptLabel: root.saving ? qsTr("Lagre") : qsTr("Åpne")
        rejectLabel: qsTr("Avbryt")
        nameFilters: root.nameFilters
        defaultSuffix: root.defaultSuffix
        onAccepted: {
            const file = root.saving ? FileDialogSupport.withExtension(dialog.selectedFile, root.proposedName)
                                     : dialog.selectedFile
            // Qt's own dialog never asks before a save replaces a file.
            if (root.saving && FileDialogSupport.fileExists(file)) {
                replace.file = file
                replace.open()
                return
            }
            root.chosen(file)
        }
        onRejected: root.cancelled()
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
            color: OrvaneColor.withOpacity(OrvaneColor.background, 0.6)
        }

        contentItem: Column {
            spacing: OrvaneSpacing.medium

            Text {
                objectName: "fileDialogReplaceTitle"
                width: replace.availableWidth
                text: qsTr("«%1» finnes allerede").arg(FileDialogSupport.fileName(replace.file))
                textFormat: Text.PlainText
                font: OrvaneFont.weighted(OrvaneFont.headline, Font.DemiBold)
                color: OrvaneColor.textPrimary
                wrapMode: Text.Wrap
            }

            Text {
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
                        root.chosen(replace.file)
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

        background: Rectangle {
            radius: OrvaneRadius.large
            color: OrvaneColor.surface
            border.color: OrvaneColor.border
        }

        Overlay.modal: Rectangle {
            color: OrvaneColor.withOpacity(OrvaneColor.background, 0.6)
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
