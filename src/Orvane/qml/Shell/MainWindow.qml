import QtQuick
import QtQuick.Controls
import OrvaneDesign
import Orvane.Shell

// The main window: the sidebar and the page of the chosen section while a
// user is signed in with an organisation, the welcome screen otherwise.
ApplicationWindow {
    id: window

    required property MainWindowModel shell

    width: 960
    height: 640
    minimumWidth: 680
    minimumHeight: 440
    title: shell.windowTitle
    color: OrvaneColor.background

    Loader {
        id: body
        anchors.fill: parent
        sourceComponent: window.shell.showsSplitView ? splitView : welcome
        onLoaded: fadeIn.restart()

        NumberAnimation {
            id: fadeIn
            target: body.item
            property: "opacity"
            from: 0
            to: 1
            duration: 250
            easing.type: Easing.OutCubic
        }
    }

    Component {
        id: welcome

        Item {
            objectName: "welcome"

            Column {
                anchors.centerIn: parent
                spacing: OrvaneSpacing.medium

                OrvaneMark {
                    anchors.horizontalCenter: parent.horizontalCenter
                    width: 56
                    height: 56
                    color: OrvaneColor.accent
                }

                Text {
                    anchors.horizontalCenter: parent.horizontalCenter
                    text: window.shell.windowTitle
                    font: OrvaneFont.weighted(OrvaneFont.title, Font.DemiBold)
                    color: OrvaneColor.textPrimary
                }
            }
        }
    }

    Component {
        id: splitView

        SplitView {
            objectName: "splitView"
            orientation: Qt.Horizontal
            Component.onCompleted: window.shell.splitViewShown()

            handle: Rectangle {
                implicitWidth: 1
                color: OrvaneColor.divider
            }

            Sidebar {
                objectName: "sidebar"
                shell: window.shell
                SplitView.minimumWidth: 200
                SplitView.preferredWidth: 220
                SplitView.maximumWidth: 280
            }

            Item {
                id: detailColumn
                objectName: "detailColumn"
                SplitView.fillWidth: true

                // The recording banner sits here while a recording is live
                // or has just stopped.
                Item {
                    id: bannerHost
                    objectName: "bannerHost"
                    anchors.top: parent.top
                    anchors.left: parent.left
                    anchors.right: parent.right
                    implicitHeight: childrenRect.height
                    height: implicitHeight
                }

                // The sign-in gate wraps every page.
                Item {
                    id: gateHost
                    objectName: "gateHost"
                    anchors.top: bannerHost.bottom
                    anchors.left: parent.left
                    anchors.right: parent.right
                    anchors.bottom: parent.bottom

                    Loader {
                        id: page
                        objectName: "detailPage"
                        anchors.fill: parent
                        sourceComponent: sectionPlaceholder
                    }
                }
            }
        }
    }

    Component {
        id: sectionPlaceholder

        Item {
            objectName: "page:" + window.shell.section

            OrvaneEmptyState {
                anchors.fill: parent
                icon: window.shell.sectionIcon
                title: window.shell.sectionTitle
            }
        }
    }

    FolderNameSheet {
        id: newFolderSheet
        objectName: "newFolderSheet"
        title: qsTr("Ny mappe")
        confirmLabel: qsTr("Opprett")
        initialName: qsTr("Ny mappe")
        visible: window.shell.showNewFolder
        onCancelled: window.shell.cancelNewFolder()
        onConfirmed: (name) => window.shell.confirmNewFolder(name)
    }

    FolderNameSheet {
        id: renameSheet
        objectName: "renameSheet"
        title: qsTr("Gi nytt navn")
        confirmLabel: qsTr("Lagre")
        initialName: window.shell.renamingName
        visible: window.shell.renaming
        onCancelled: window.shell.cancelRename()
        onConfirmed: (name) => window.shell.confirmRename(name)
    }

    ShellAlert {
        objectName: "deleteFolderAlert"
        title: qsTr("Slett mappe?")
        message: qsTr("Notatene beholdes, men mister mappetilknytningen.")
        visible: window.shell.deleting
        onDismissed: window.shell.cancelDelete()

        OrvaneButton {
            objectName: "deleteFolderCancel"
            text: qsTr("Avbryt")
            onClicked: window.shell.cancelDelete()
        }
        OrvaneButton {
            objectName: "deleteFolderConfirm"
            text: qsTr("Slett")
            contentItem: Text {
                text: parent.text
                font: parent.font
                color: OrvaneColor.danger
                horizontalAlignment: Text.AlignHCenter
                verticalAlignment: Text.AlignVCenter
            }
            onClicked: window.shell.confirmDelete()
        }
    }

    ShellAlert {
        objectName: "folderErrorAlert"
        title: qsTr("Kunne ikke fullføre")
        message: window.shell.folderError
        visible: window.shell.folderError !== ""
        onDismissed: window.shell.dismissFolderError()

        OrvaneButton {
            objectName: "folderErrorOK"
            text: qsTr("OK")
            onClicked: window.shell.dismissFolderError()
        }
    }
}
