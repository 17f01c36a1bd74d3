import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import OrvaneDesign
import Orvane.NotesList

// The notes section: the list of sessions on the left, the selected
// session's detail on the right. The detail panes belong to the note views;
// `detail` receives the selected session's id and surface.
Item {
    id: pane

    required property NotesHistoryModel notes
    // Shown for a selected session; it reads pane.notes.selectedSessionID.
    property Component detail: null
    // The model has been asked for its rows: before, an empty list is only
    // one that has not looked in its cache yet, and shows no placeholders.
    property bool appeared: false

    Component.onCompleted: {
        pane.notes.appear()
        pane.appeared = true
    }
    Component.onDestruction: pane.notes.disappear()

    Rectangle {
        anchors.fill: parent
        color: OrvaneColor.background
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        // The window's title, subtitle and folder filter.
        PageHeader {
            Layout.fillWidth: true
            title: pane.notes.windowTitle
            subtitle: pane.notes.subtitle

            OrvaneButton {
                id: filterButton
                objectName: "folderFilter"
                text: pane.notes.filterLabel
                Accessible.name: pane.notes.filterLabel
                onClicked: {
                    filterMenuLoader.active = true
                    filterMenuLoader.item.popup(filterButton, 0, filterButton.height)
                }

                contentItem: Row {
                    spacing: OrvaneSpacing.xSmall
                    OrvaneIcon {
                        anchors.verticalCenter: parent.verticalCenter
                        name: pane.notes.filterSymbol
                        color: OrvaneColor.textSecondary
                        width: OrvaneFont.body.pixelSize
                        height: width
                    }
                    Text {
                        anchors.verticalCenter: parent.verticalCenter
                        text: filterButton.text
                        font: filterButton.font
                        color: OrvaneColor.textPrimary
                    }
                }

                // Built on its first use: most visits never open it.
                Loader {
                    id: filterMenuLoader
                    active: false
                    sourceComponent: OrvaneMenu {
                        id: filterMenu

                        OrvaneMenuItem { text: qsTr("Alle mapper"); onTriggered: pane.notes.chooseAllFolders() }
                        OrvaneMenuItem { text: qsTr("Uten mappe"); onTriggered: pane.notes.chooseUnfiled() }
                        OrvaneMenuSeparator {}
                        Instantiator {
                            model: pane.notes.folders
                            delegate: OrvaneMenuItem {
                                required property var modelData
                                text: modelData.name
                                onTriggered: pane.notes.chooseFolder(modelData.id)
                            }
                            onObjectAdded: (index, object) => filterMenu.insertItem(index + 3, object)
                            onObjectRemoved: (index, object) => filterMenu.removeItem(object)
                        }
                    }
                }
            }
        }

        // The states below the header fill one place rather than taking
        // turns in the column: a layout that shows one of its items again
        // may leave it the size it had while hidden, and the list then
        // stood empty at its first load.
        Item {
            Layout.fillWidth: true
            Layout.fillHeight: true

            Loader {
                anchors.fill: parent
                active: pane.notes.listState === "error"
                visible: active
                sourceComponent: OrvaneEmptyState {
                    objectName: "notesError"
                    icon: "wifi.exclamationmark"
                    title: qsTr("Kunne ikke hente notater")
                    message: pane.notes.errorMessage
                    ctaLabel: qsTr("Prøv igjen")
                    onCtaTriggered: pane.notes.reload()
                }
            }

            Loader {
                anchors.fill: parent
                active: pane.notes.listState === "empty"
                visible: active
                sourceComponent: OrvaneEmptyState {
                    objectName: "notesEmpty"
                    icon: "doc.text"
                    title: qsTr("Ingen notater her")
                    message: qsTr("Denne mappen har ingen notater ennå.")
                }
            }

            RowLayout {
                anchors.fill: parent
                visible: pane.notes.listState === "content" || pane.notes.listState === "skeleton"
                spacing: 0

                ColumnLayout {
                    // Its rows fill its width; the column itself keeps to its own.
                    Layout.fillWidth: false
                    Layout.fillHeight: true
                    // In a narrow window the list gives way first, so the note
                    // beside it keeps room to be read.
                    Layout.minimumWidth: 220
                    Layout.preferredWidth: Math.max(220, Math.min(310, parent.width * 0.4))
                    Layout.maximumWidth: 390
                    spacing: 0

                    Loader {
                        Layout.fillWidth: true
                        Layout.leftMargin: OrvaneSpacing.small
                        Layout.topMargin: OrvaneSpacing.xSmall
                        Layout.bottomMargin: OrvaneSpacing.xSmall
                        active: pane.notes.showsRefreshBanner
                        visible: active

                        sourceComponent: Row {
                            spacing: OrvaneSpacing.xSmall

                            OrvaneIcon {
                                anchors.verticalCenter: parent.verticalCenter
                                name: "wifi.slash"
                                color: OrvaneColor.textSecondary
                                width: OrvaneFont.caption.pixelSize + 2
                                height: width
                            }

                            Text {
                                text: qsTr("Kunne ikke oppdatere")
                                font: OrvaneFont.caption
                                color: OrvaneColor.textSecondary
                            }
                        }
                    }

                    Loader {
                        Layout.fillWidth: true
                        Layout.leftMargin: OrvaneSpacing.small
                        Layout.topMargin: OrvaneSpacing.xSmall
                        Layout.bottomMargin: OrvaneSpacing.xSmall
                        active: pane.notes.showsNeedsYouBar
                        visible: active

                        sourceComponent: Row {
                            OrvaneButton {
                                id: needsYou
                                objectName: "needsYouToggle"
                                checkable: true
                                checked: pane.notes.needsYouOnly
                                prominent: checked
                                text: pane.notes.needsYouLabel
                                font: OrvaneFont.caption
                                leftPadding: OrvaneSpacing.medium + bell.width + OrvaneSpacing.xSmall
                                Accessible.name: text
                                onToggled: pane.notes.needsYouOnly = checked
                                OrvaneIcon {
                                    id: bell
                                    anchors.verticalCenter: parent.verticalCenter
                                    x: OrvaneSpacing.medium
                                    width: 12
                                    height: 12
                                    name: "bell.badge"
                                    color: needsYou.foreground
                                }
                            }
                        }
                    }

                    Item {
                        Layout.fillWidth: true
                        Layout.fillHeight: true

                        ListView {
                            id: list
                            objectName: "notesList"
                            anchors.fill: parent
                            visible: pane.notes.listState === "content"
                            clip: true
                            focus: true
                            activeFocusOnTab: true
                            reuseItems: true
                            cacheBuffer: 400
                            model: pane.notes.rows
                            Accessible.name: qsTr("Notater")
                            Accessible.role: Accessible.List
                            ScrollBar.vertical: ScrollBar {}
                            // The view keeps an unseen highlight on the current row;
                            // at its default speed it crawls for minutes towards a
                            // row picked thousands of rows away, drawing all along.
                            highlightMoveDuration: 0
                            highlightResizeDuration: 0

                            // The focus mark is for the keyboard: a row chosen with
                            // the pointer is marked by its selection alone.
                            property bool focusFromPointer: false
                            // A view filled while it had no current row keeps none;
                            // the keyboard that arrives then starts on the first.
                            onActiveFocusChanged: {
                                if (!activeFocus)
                                    focusFromPointer = false
                                else if (currentIndex < 0 && count > 0)
                                    currentIndex = 0
                            }

                            section.property: "section"
                            section.delegate: Text {
                                required property string section
                                width: ListView.view.width
                                leftPadding: OrvaneSpacing.medium
                                topPadding: OrvaneSpacing.small
                                bottomPadding: OrvaneSpacing.xxSmall
                                text: section
                                textFormat: Text.PlainText
                                font: OrvaneFont.weighted(OrvaneFont.caption, Font.DemiBold)
                                color: OrvaneColor.textSecondary
                            }

                            delegate: RecordingRow {
                                id: recordingRow
                                width: ListView.view.width
                                selected: sessionID === pane.notes.selectedSessionID
                                focusMarked: ListView.isCurrentItem && list.activeFocus && !list.focusFromPointer
                                onChosen: {
                                    list.focusFromPointer = true
                                    list.currentIndex = index
                                    pane.notes.selectedSessionID = sessionID
                                    // The keys then act on the row chosen, wherever
                                    // the focus was before.
                                    list.forceActiveFocus()
                                }
                                onOpened: pane.notes.openInWindow(sessionID)
                                onMenuAsked: pane.openRowMenu(recordingRow.sessionID, recordingRow.hasFolder, null)
                            }

                            ListEndWatcher {
                                target: list
                                onEndInView: row => pane.notes.showRowsThrough(row)
                            }

                            // A wheel notch moves the list by a fixed step and it
                            // stops there; the list's own wheel handling flicks on
                            // for seconds, drawing all the while. A touchpad's
                            // pixels move it by as much.
                            readonly property real notchStep: Qt.styleHints.wheelScrollLines * 20
                            WheelHandler {
                                target: null
                                onWheel: event => {
                                    const delta = event.pixelDelta.y !== 0 ? event.pixelDelta.y
                                                                           : event.angleDelta.y / 120 * list.notchStep
                                    const top = list.originY
                                    const bottom = Math.max(top, top + list.contentHeight - list.height)
                                    list.contentY = Math.max(top, Math.min(bottom, list.contentY - delta))
                                }
                            }

                            footer: Item {
                                width: ListView.view.width
                                height: pane.notes.isLoadingMore ? 32 : 0
                                Loader {
                                    anchors.centerIn: parent
                                    active: pane.notes.isLoadingMore
                                    sourceComponent: Spinner {}
                                }
                            }

                            Keys.onUpPressed: list.moveSelection(-1)
                            Keys.onDownPressed: list.moveSelection(1)

                            // The row's menu from the keyboard, beside the row.
                            Keys.onMenuPressed: list.openCurrentRowMenu()
                            Keys.onPressed: (event) => {
                                if (event.key === Qt.Key_F10 && event.modifiers === Qt.ShiftModifier) {
                                    list.openCurrentRowMenu()
                                    event.accepted = true
                                }
                            }

                            function openCurrentRowMenu() {
                                if (currentItem)
                                    pane.openRowMenu(currentItem.sessionID, currentItem.hasFolder, currentItem)
                            }

                            function moveSelection(step) {
                                focusFromPointer = false
                                const next = Math.max(0, Math.min(count - 1, currentIndex + step))
                                currentIndex = next
                                if (currentItem)
                                    pane.notes.selectedSessionID = currentItem.sessionID
                            }
                        }

                        // Six placeholder rows while the first page loads.
                        Loader {
                            anchors.fill: parent
                            active: pane.appeared && pane.notes.listState === "skeleton"
                            visible: active

                            // The words stand above the rows rather than over them,
                            // and the rows that do not fit are cut at the list's end.
                            sourceComponent: Column {
                                clip: true
                                padding: OrvaneSpacing.medium
                                spacing: OrvaneSpacing.small

                                Row {
                                    spacing: OrvaneSpacing.small
                                    Spinner { anchors.verticalCenter: parent.verticalCenter }
                                    Text {
                                        anchors.verticalCenter: parent.verticalCenter
                                        text: qsTr("Laster notater…")
                                        font: OrvaneFont.caption
                                        color: OrvaneColor.textSecondary
                                    }
                                }
                                // A row's three lines drawn redacted: each a shape as
                                // wide as its stand-in text.
                                TextMetrics {
                                    id: titleShape
                                    font: Qt.font({ family: OrvaneFont.body.family, pixelSize: OrvaneFont.body.pixelSize, weight: Font.Medium })
                                    text: qsTr("Placeholder notat-tittel")
                                }
                                TextMetrics { id: summaryShape; font: OrvaneFont.caption; text: qsTr("Kort sammendrag fra notatet") }
                                TextMetrics { id: metaShape; font: OrvaneFont.caption2; text: qsTr("10. juli 2026, 10:00 · Møtereferat") }
                                Repeater {
                                    model: 6
                                    Column {
                                        objectName: "placeholderRow"
                                        spacing: 3
                                        topPadding: 5
                                        bottomPadding: 5
                                        Rectangle { width: titleShape.advanceWidth; height: OrvaneFont.body.pixelSize; radius: OrvaneRadius.xSmall; color: OrvaneColor.surfaceMuted }
                                        Rectangle { width: summaryShape.advanceWidth; height: OrvaneFont.caption.pixelSize; radius: OrvaneRadius.xSmall; color: OrvaneColor.surfaceMuted }
                                        Rectangle { width: metaShape.advanceWidth; height: OrvaneFont.caption2.pixelSize; radius: OrvaneRadius.xSmall; color: OrvaneColor.surfaceMuted }
                                    }
                                }
                            }
                        }
                    }
                }

                Rectangle {
                    Layout.fillHeight: true
                    implicitWidth: 1
                    color: OrvaneColor.divider
                }

                Item {
                    Layout.fillWidth: true
                    Layout.fillHeight: true

                    Loader {
                        anchors.fill: parent
                        active: pane.notes.listState === "content" && !pane.notes.hasSelectedSession
                        sourceComponent: OrvaneEmptyState {
                            icon: "doc.text"
                            title: qsTr("Velg et opptak")
                        }
                    }

                    Loader {
                        anchors.fill: parent
                        active: pane.notes.hasSelectedSession
                        sourceComponent: pane.detail ? pane.detail : selectedPlaceholder
                    }
                }
            }
        }
    }

    // Where no note view is handed in: the chosen session named as the
    // empty state names a choice still to be made.
    Component {
        id: selectedPlaceholder

        OrvaneEmptyState {
            icon: "doc.text"
            title: pane.notes.selectedTitle
        }
    }

    // The menu and the dialogs are built when first needed: a pane that
    // only lists pays nothing for them.
    Loader {
        id: rowMenuLoader
        active: false
        sourceComponent: OrvaneMenu {
            id: rowMenu

            property string sessionID
            property bool filed

            function openFor(id, hasFolder, row) {
                sessionID = id
                filed = hasFolder
                if (row)
                    popup(row, OrvaneSpacing.large, row.height / 2)
                else
                    popup()
            }

            OrvaneMenu {
                id: folderSubmenu
                title: qsTr("Legg til i mappe")

                OrvaneMenuItem {
                    text: qsTr("Fjern fra mappe")
                    symbol: "tray"
                    visible: rowMenu.filed
                    height: visible ? implicitHeight : 0
                    onTriggered: pane.notes.fileSession(rowMenu.sessionID, "")
                }
                Instantiator {
                    model: rowMenu.sessionID !== "" ? pane.notes.folderMenu(rowMenu.sessionID) : []
                    delegate: OrvaneMenuItem {
                        required property var modelData
                        text: modelData.name
                        onTriggered: pane.notes.fileSession(rowMenu.sessionID, modelData.id)
                    }
                    onObjectAdded: (index, object) => folderSubmenu.insertItem(index + 1, object)
                    onObjectRemoved: (index, object) => folderSubmenu.removeItem(object)
                }
                OrvaneMenuSeparator {}
                OrvaneMenuItem {
                    text: qsTr("Ny mappe…")
                    symbol: "folder.badge.plus"
                    onTriggered: pane.notes.requestNewFolder(rowMenu.sessionID)
                }
            }
            OrvaneMenuSeparator {}
            OrvaneMenuItem {
                objectName: "deleteRow"
                text: qsTr("Slett…")
                destructive: true
                onTriggered: pane.notes.requestDelete(rowMenu.sessionID)
            }
        }
    }

    function openRowMenu(id, hasFolder, row) {
        rowMenuLoader.active = true
        rowMenuLoader.item.openFor(id, hasFolder, row)
    }

    // Each alert lives while the model asks for it; the item around it is
    // what a Loader can hold. Alerts centre in the window, a narrow pane
    // would push them past its edge.
    Loader {
        anchors.fill: parent
        active: pane.notes.confirmingDelete
        sourceComponent: Item {
            OrvaneAlertDialog {
                objectName: "deleteDialog"
                visible: true
                title: qsTr("Slett dette dokumentet?")
                message: pane.notes.deleteMessage
                onClosed: if (pane.notes.confirmingDelete) pane.notes.cancelDelete()

                OrvaneButton {
                    text: qsTr("Avbryt")
                    onClicked: pane.notes.cancelDelete()
                }
                OrvaneButton {
                    objectName: "confirmDelete"
                    text: qsTr("Slett")
                    prominent: true
                    destructive: true
                    onClicked: pane.notes.confirmDelete()
                }
            }
        }
    }

    // Names the folder that the row menu's "Ny mappe…" makes for its
    // session, in the sheet the sidebar's "Ny mappe" opens.
    FolderNameSheet {
        objectName: "rowNewFolderSheet"
        title: qsTr("Ny mappe")
        confirmLabel: qsTr("Opprett")
        initialName: qsTr("Ny mappe")
        visible: pane.notes.newFolderSessionID !== ""
        onCancelled: pane.notes.cancelNewFolder()
        onConfirmed: name => pane.notes.confirmNewFolder(name)
    }

    Loader {
        anchors.fill: parent
        active: pane.notes.folderError !== ""
        sourceComponent: Item {
            OrvaneAlertDialog {
                visible: true
                title: qsTr("Kunne ikke opprette mappe")
                message: pane.notes.folderError
                onClosed: pane.notes.clearFolderError()

                OrvaneButton {
                    text: qsTr("OK")
                    prominent: true
                    onClicked: pane.notes.clearFolderError()
                }
            }
        }
    }
}
