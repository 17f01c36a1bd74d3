import QtQuick
import QtQuick.Controls
import OrvaneDesign
import Orvane.Shell
import Orvane.SignIn
import Orvane.NotesList
import Orvane.NoteDetail
import Orvane.Sharing
import Orvane.Tray
import Orvane.Dictionary
import Orvane.Routines
import Orvane.Compose
import Orvane.Updates

// The main window: the sidebar and the page of the chosen section while a
// user is signed in with an organisation, the welcome screen otherwise.
ApplicationWindow {
    id: window

    required property MainWindowModel shell
    required property MainWindowPages pages
    // Checks for updates when this version is blocked; none in tests that
    // do not look at it.
    property UpdateController updater: null

    width: 960
    height: 640
    minimumWidth: 680
    minimumHeight: 440
    title: shell.windowTitle
    color: OrvaneColor.background

    // A version the service no longer accepts sees nothing but the way to
    // update.
    VersionGatedContent {
        objectName: "versionGate"
        anchors.fill: parent
        app: window.pages.app
        onUpdateRequested: if (window.updater) window.updater.checkForUpdates()

        Loader {
            id: body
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
    }

    // Until a user works in an organisation, the window offers the next
    // step of the sign-in in place of the sidebar and detail.
    Component {
        id: welcome

        WelcomeWindow {
            objectName: "welcome"
            app: window.pages.app
            shell: window.shell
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

                    RecordingBanner {
                        width: bannerHost.width
                        banner: window.pages.banner
                    }
                }

                // The sign-in gate wraps every page.
                Item {
                    id: gateHost
                    objectName: "gateHost"
                    anchors.top: bannerHost.bottom
                    anchors.left: parent.left
                    anchors.right: parent.right
                    anchors.bottom: parent.bottom

                    SignInGate {
                        objectName: "signInGate"
                        anchors.fill: parent
                        app: window.pages.app

                        Loader {
                            id: page
                            objectName: "detailPage"
                            sourceComponent: window.pageOf(window.shell.section)
                        }
                    }
                }
            }
        }
    }

    // The page of each section; the sections whose views are still to come
    // keep a placeholder.
    function pageOf(section) {
        switch (section) {
        case "notes": return notesPage
        case "trash": return trashPage
        case "sharedWithMe": return sharedWithMePage
        case "dictionary": return dictionaryPage
        case "routines": return routinesPage
        case "newNote": return newNotePage
        default: return sectionPlaceholder
        }
    }

    Component {
        id: notesPage

        NotesHistoryPane {
            objectName: "page:notes"
            notes: window.pages.notes
            detail: Component {
                Item {
                    // A session without a note to show gets its compose pane.
                    readonly property bool composes: window.pages.compose !== null

                    // The section's toolbar above the note or the compose
                    // pane, at its trailing end.
                    Rectangle {
                        id: detailToolbarBar
                        anchors.top: parent.top
                        anchors.left: parent.left
                        anchors.right: parent.right
                        height: detailToolbar.implicitHeight + 2 * OrvaneSpacing.small
                        color: OrvaneColor.background
                        clip: true

                        SessionDetailToolbarContent {
                            id: detailToolbar
                            objectName: "detailToolbar"
                            anchors.right: parent.right
                            anchors.rightMargin: OrvaneSpacing.medium
                            anchors.verticalCenter: parent.verticalCenter
                            toolbar: window.pages.detailToolbar
                            compact: detailToolbarBar.width < 560
                            sharePanel: Component {
                                SharePanel {
                                    id: mainSharePanel
                                    share: window.pages.sharePanel(mainSharePanel, window.pages.detailToolbar.selectedNoteID)
                                }
                            }
                        }

                        Rectangle {
                            anchors.bottom: parent.bottom
                            width: parent.width
                            height: 1
                            color: OrvaneColor.divider
                        }
                    }

                    NoteDetailPaneView {
                        objectName: "noteDetail"
                        anchors.top: detailToolbarBar.bottom
                        anchors.left: parent.left
                        anchors.right: parent.right
                        anchors.bottom: parent.bottom
                        visible: !parent.composes
                        pane: window.pages.noteDetail
                    }

                    Loader {
                        anchors.top: detailToolbarBar.bottom
                        anchors.left: parent.left
                        anchors.right: parent.right
                        anchors.bottom: parent.bottom
                        active: parent.composes
                        sourceComponent: SessionComposeDetail {
                            objectName: "composeDetail"
                            compose: window.pages.compose
                        }
                    }

                    AddNoteSheet {
                        id: addNoteSheet
                        readonly property bool wanted: window.pages.noteDetail.showAddNoteSheet
                        onWantedChanged: if (wanted) show(window.pages.app, window.pages.noteDetail.sessionID)
                        onClosed: window.pages.noteDetail.showAddNoteSheet = false
                        onAdded: noteID => window.pages.noteDetail.selectNote(noteID)
                    }
                }
            }
        }
    }

    Component {
        id: newNotePage

        NewNoteSection {
            objectName: "page:newNote"
            appModel: window.pages.app
        }
    }

    Component {
        id: trashPage

        TrashPane {
            objectName: "page:trash"
            trash: window.pages.trash
        }
    }

    Component {
        id: sharedWithMePage

        SharedWithMePane {
            id: sharedWithMePane
            objectName: "page:sharedWithMe"
            shared: window.pages.sharedWithMe(sharedWithMePane)
        }
    }

    Component {
        id: dictionaryPage

        DictionaryPane {
            objectName: "page:dictionary"
            appModel: window.pages.app
        }
    }

    Component {
        id: routinesPage

        RoutinesPane {
            objectName: "page:routines"
            appModel: window.pages.app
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
            destructive: true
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
