import QtQuick
import QtQuick.Controls
import OrvaneDesign

// The sidebar column: the "Ny mappe" button, the sections with their rows,
// and at its foot the offline strip and the environment footer.
Rectangle {
    id: sidebar

    required property var shell

    color: OrvaneColor.surfaceSubtle

    component SectionRow: SidebarRow {
        width: rows.width
        shell: sidebar.shell
    }

    Item {
        id: toolbar
        anchors.top: parent.top
        anchors.left: parent.left
        anchors.right: parent.right
        height: newFolder.implicitHeight + 2 * OrvaneSpacing.small

        OrvaneButton {
            id: newFolder
            objectName: "newFolderButton"
            anchors.right: parent.right
            anchors.rightMargin: OrvaneSpacing.small
            anchors.verticalCenter: parent.verticalCenter
            text: qsTr("Ny mappe")
            OrvaneToolTip {
                visible: parent.hovered
                text: qsTr("Ny mappe")
            }
            leftPadding: OrvaneSpacing.small
            rightPadding: OrvaneSpacing.small
            contentItem: Row {
                spacing: OrvaneSpacing.xSmall
                OrvaneIcon {
                    anchors.verticalCenter: parent.verticalCenter
                    name: "folder.badge.plus"
                    color: OrvaneColor.textSecondary
                    width: newFolderLabel.font.pixelSize + 2
                    height: width
                }
                Text {
                    id: newFolderLabel
                    anchors.verticalCenter: parent.verticalCenter
                    text: newFolder.text
                    font: OrvaneFont.callout
                    color: OrvaneColor.textPrimary
                }
            }
            onClicked: sidebar.shell.requestNewFolder()
        }
    }

    Flickable {
        id: list
        anchors.top: toolbar.bottom
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: footer.top
        contentHeight: rows.implicitHeight + OrvaneSpacing.small
        clip: true
        boundsBehavior: Flickable.StopAtBounds
        ScrollBar.vertical: ScrollBar { policy: ScrollBar.AsNeeded }

        Column {
            id: rows
            x: OrvaneSpacing.small
            width: list.width - 2 * OrvaneSpacing.small
            spacing: 1

            SectionRow {
                selectionKey: "item:newNote"
                title: qsTr("Nytt notat")
                icon: "plus.circle"
            }
            SectionRow {
                objectName: "allNotesRow"
                selectionKey: "folder:all"
                title: qsTr("Notater")
                icon: "note.text"
                countLabel: sidebar.shell.libraryCountText
                dropTarget: true
            }

            SidebarHeader { text: qsTr("Mapper") }

            Repeater {
                model: sidebar.shell.folders
                delegate: SectionRow {
                    id: folderRow
                    required property string folderID
                    required property string name
                    required property string countText
                    objectName: "folderRow:" + name
                    selectionKey: "folder:id:" + folderID
                    title: name
                    icon: "folder"
                    countLabel: folderRow.countText
                    dropTarget: true
                    onContextMenuRequested: (x, y) => folderMenu.popup(folderRow, x, y)

                    OrvaneMenu {
                        id: folderMenu
                        OrvaneMenuItem {
                            text: qsTr("Gi nytt navn")
                            onTriggered: sidebar.shell.requestRename(folderRow.folderID)
                        }
                        OrvaneMenuItem {
                            text: qsTr("Slett mappe…")
                            onTriggered: sidebar.shell.requestDelete(folderRow.folderID)
                        }
                    }
                }
            }

            Item {
                id: retryRow
                objectName: "folderRetryRow"
                visible: sidebar.shell.foldersLoadFailed
                width: rows.width
                height: visible ? retryContent.implicitHeight + 8 : 0
                activeFocusOnTab: visible
                Accessible.role: Accessible.Button
                Accessible.name: qsTr("Kunne ikke laste mapper") + ". " + qsTr("Prøv igjen")
                Accessible.onPressAction: sidebar.shell.retryFolders()
                Keys.onReturnPressed: sidebar.shell.retryFolders()
                Keys.onEnterPressed: sidebar.shell.retryFolders()
                Keys.onSpacePressed: sidebar.shell.retryFolders()

                FocusRing {
                    visible: retryRow.activeFocus
                }

                Row {
                    id: retryContent
                    anchors.left: parent.left
                    anchors.right: parent.right
                    anchors.leftMargin: OrvaneSpacing.small
                    anchors.rightMargin: OrvaneSpacing.small
                    anchors.verticalCenter: parent.verticalCenter
                    spacing: OrvaneSpacing.xSmallPlus

                    OrvaneIcon {
                        id: warningSymbol
                        anchors.verticalCenter: parent.verticalCenter
                        name: "exclamationmark.triangle"
                        color: OrvaneColor.textSecondary
                        width: failedText.font.pixelSize + 2
                        height: width
                    }
                    Text {
                        id: failedText
                        anchors.verticalCenter: parent.verticalCenter
                        width: retryContent.width - warningSymbol.width - retryText.width - 2 * retryContent.spacing
                        text: qsTr("Kunne ikke laste mapper")
                        font: OrvaneFont.caption
                        color: OrvaneColor.textSecondary
                        elide: Text.ElideRight
                    }
                    Text {
                        id: retryText
                        anchors.verticalCenter: parent.verticalCenter
                        text: qsTr("Prøv igjen")
                        font: OrvaneFont.caption
                        color: OrvaneColor.accent
                    }
                }

                MouseArea {
                    anchors.fill: parent
                    onClicked: sidebar.shell.retryFolders()
                }
            }

            Item { width: 1; height: OrvaneSpacing.xSmall }

            SectionRow {
                selectionKey: "item:sharedWithMe"
                title: qsTr("Delt med meg")
                icon: "person.2"
            }

            SidebarHeader { text: qsTr("Verktøy") }

            SectionRow {
                selectionKey: "item:routines"
                title: qsTr("Rutiner")
                icon: "bolt"
            }
            SectionRow {
                selectionKey: "item:dictionary"
                title: qsTr("Ordbok")
                icon: "character.book.closed"
            }
            SectionRow {
                selectionKey: "item:trash"
                title: qsTr("Papirkurv")
                icon: "trash"
            }
        }
    }

    Column {
        id: footer
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom

        Column {
            width: parent.width
            visible: sidebar.shell.offline

            Rectangle { width: parent.width; height: 1; color: OrvaneColor.divider }

            Item {
                width: parent.width
                height: offlinePill.implicitHeight + 12

                OfflineIndicator {
                    id: offlinePill
                    objectName: "offlineIndicator"
                    anchors.centerIn: parent
                }
            }
        }

        // Without a tray there is no tray panel: its commands live here.
        Column {
            objectName: "applicationCommands"
            width: parent.width
            visible: sidebar.shell.showsApplicationCommands

            Rectangle { width: parent.width; height: 1; color: OrvaneColor.divider }

            Column {
                x: OrvaneSpacing.small
                width: parent.width - 2 * OrvaneSpacing.small
                topPadding: OrvaneSpacing.xSmall
                bottomPadding: OrvaneSpacing.xSmall
                spacing: 1

                SidebarCommandRow {
                    objectName: "settingsCommand"
                    width: parent.width
                    title: qsTr("Innstillinger…")
                    icon: "gearshape"
                    onTriggered: sidebar.shell.openSettings()
                }
                SidebarCommandRow {
                    objectName: "updateCommand"
                    width: parent.width
                    title: qsTr("Se etter oppdateringer…")
                    icon: "arrow.triangle.2.circlepath"
                    enabled: sidebar.shell.canCheckForUpdates
                    onTriggered: sidebar.shell.checkForUpdates()
                }
                SidebarCommandRow {
                    objectName: "quitCommand"
                    width: parent.width
                    title: qsTr("Avslutt %1").arg(sidebar.shell.windowTitle)
                    icon: "xmark.circle"
                    onTriggered: sidebar.shell.quit()
                }
            }
        }

        EnvironmentSwitcherFooter {
            shell: sidebar.shell
        }
    }
}
