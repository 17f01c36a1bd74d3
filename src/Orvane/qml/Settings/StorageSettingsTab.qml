import QtQuick
import QtQuick.Controls
import QtQuick.Dialogs
import QtQuick.Layouts
import OrvaneDesign
import Orvane.Settings

// "Lagring": automatic saving of finished notes, the default folder, and the
// folders of the organisation with a directory of their own.
ColumnLayout {
    id: root

    required property StorageSettingsModel storage
    // Many folders would otherwise stretch the window past the screen: the
    // form stops here and scrolls inside.
    readonly property real formHeightLimit: 460

    spacing: OrvaneSpacing.large

    Flickable {
        id: form
        objectName: "storageForm"
        readonly property bool scrolls: contentHeight > root.formHeightLimit
        Layout.fillWidth: true
        Layout.preferredHeight: Math.min(root.formHeightLimit, contentHeight)
        contentWidth: width
        contentHeight: sections.implicitHeight
        interactive: scrolls
        clip: true
        boundsBehavior: Flickable.StopAtBounds
        ScrollBar.vertical: ScrollBar { policy: form.scrolls ? ScrollBar.AlwaysOn : ScrollBar.AlwaysOff }

        ColumnLayout {
            id: sections
            width: form.width - (form.scrolls ? 12 : 0)
            spacing: OrvaneSpacing.large

            SettingsSection {
                SettingsSwitch {
                    objectName: "autoSave"
                    title: qsTr("Lagre ferdige notater automatisk")
                    checked: root.storage.autoSaveEnabled
                    onToggled: on => root.storage.autoSaveEnabled = on
                }
                SettingsRow {
                    objectName: "defaultFolderRow"
                    label: qsTr("Standardmappe")
                    enabled: root.storage.autoSaveEnabled
                    Text {
                        objectName: "defaultFolderText"
                        Layout.fillWidth: true
                        horizontalAlignment: Text.AlignRight
                        text: root.storage.defaultFolderText
                        font: OrvaneFont.body
                        // A prompt to choose, not a failure: the warning colour, as the
                        // hint under the row.
                        color: root.storage.defaultFolderMissing ? OrvaneColor.warning : OrvaneColor.textSecondary
                        elide: Text.ElideMiddle
                    }
                    OrvaneButton {
                        objectName: "revealDefaultFolder"
                        visible: root.storage.hasDefaultFolder
                        text: qsTr("Vis i filbehandler")
                        onClicked: root.storage.revealDefaultFolder()
                    }
                    OrvaneButton {
                        objectName: "chooseDefaultFolder"
                        text: qsTr("Velg mappe…")
                        onClicked: {
                            folderDialog.folderID = ""
                            folderDialog.title = qsTr("Velg mappa hvor møtenotater skal lagres")
                            folderDialog.open()
                        }
                    }
                }
                SettingsHelp {
                    visible: root.storage.hint === StorageSettingsModel.ExplainsAutoSave
                    text: qsTr("Når på: ferdige notater lagres automatisk som Markdown (ett per mal) i standardmappa — alt som ikke har en egen mappe-regel havner her.")
                }
                Text {
                    objectName: "defaultFolderHint"
                    Layout.fillWidth: true
                    visible: root.storage.hint === StorageSettingsModel.AsksForFolder
                    text: qsTr("Velg en standardmappe — alt som ikke har en egen mappe-regel havner her.")
                    font: OrvaneFont.caption
                    color: OrvaneColor.warning
                    wrapMode: Text.WordWrap
                }
            }

            SettingsSection {
                objectName: "ruleFolders"
                visible: root.storage.showsRuleFolders
                header: qsTr("Egne mapper")

                Repeater {
                    model: root.storage.ruleFolders
                    delegate: SettingsRow {
                        id: ruleRow
                        required property string folderID
                        required property string name
                        required property string path
                        required property bool hasRule
                        objectName: "rule-" + folderID
                        label: name
                        Text {
                            Layout.fillWidth: true
                            horizontalAlignment: Text.AlignRight
                            text: ruleRow.hasRule ? ruleRow.path : qsTr("Bruker standardmappen")
                            font: OrvaneFont.body
                            color: OrvaneColor.textSecondary
                            elide: Text.ElideMiddle
                        }
                        OrvaneButton {
                            objectName: "removeRule-" + ruleRow.folderID
                            visible: ruleRow.hasRule
                            text: qsTr("Fjern")
                            destructiveCommand: true
                            onClicked: root.storage.removeRule(ruleRow.folderID)
                        }
                        OrvaneButton {
                            objectName: "chooseRule-" + ruleRow.folderID
                            text: ruleRow.hasRule ? qsTr("Endre…") : qsTr("Velg mappe…")
                            onClicked: {
                                folderDialog.folderID = ruleRow.folderID
                                folderDialog.title = qsTr("Velg mappa hvor notater i «%1» skal lagres").arg(ruleRow.name)
                                folderDialog.open()
                            }
                        }
                    }
                }
                SettingsHelp { text: qsTr("Overstyrer standardmappa for notater i den mappa.") }
            }
        }
    }

    // Below the form, so that nothing moves under the pointer when it
    // shows, and outside it, so that it is seen however far the form is
    // scrolled.
    Text {
        objectName: "revealFailure"
        Layout.fillWidth: true
        visible: text !== ""
        text: root.storage.revealFailure
        textFormat: Text.PlainText
        font: OrvaneFont.caption
        color: OrvaneColor.danger
        wrapMode: Text.Wrap
    }

    FolderDialog {
        id: folderDialog
        property string folderID: ""
        acceptLabel: qsTr("Velg")
        onAccepted: {
            if (folderID === "")
                root.storage.chooseDefaultFolder(selectedFolder)
            else
                root.storage.chooseRuleFolder(folderID, selectedFolder)
        }
    }
}
