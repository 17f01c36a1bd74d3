import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import OrvaneDesign
import Orvane.Dictionary

// The "Ordbok" section: filter, entries or packs, the editor, export and
// import, and the alerts. Every rule is the pane model's.
Item {
    id: root

    // The application model, or (in tests) the dictionary store alone.
    property alias appModel: pane.appModel
    property alias store: pane.store
    readonly property alias paneModel: pane
    readonly property string title: qsTr("Ordbok")

    DictionaryPaneModel { id: pane }

    Component.onCompleted: if (visible) pane.appear()
    onVisibleChanged: if (visible) pane.appear()

    // A toolbar button with a symbol before its title, or the symbol alone.
    component SymbolButton: OrvaneButton {
        id: symbolButton
        property string symbol
        property bool symbolOnly: false
        contentItem: Row {
            spacing: OrvaneSpacing.xSmall
            OrvaneIcon {
                anchors.verticalCenter: parent.verticalCenter
                name: symbolButton.symbol
                width: OrvaneFont.body.pixelSize
                height: width
                color: OrvaneColor.textPrimary
            }
            Text {
                anchors.verticalCenter: parent.verticalCenter
                visible: !symbolButton.symbolOnly
                text: symbolButton.text
                font: symbolButton.font
                color: OrvaneColor.textPrimary
            }
        }
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        PageHeader {
            Layout.fillWidth: true
            title: root.title
        }

        // Toolbar: the filter at the start, where it stays whether or not
        // the tab shows the entry actions at the end.
        Item {
            Layout.fillWidth: true
            // The list starts at the same height on every tab, though only
            // some tabs have entry actions to put under the filter.
            implicitHeight: (toolbar.columns === 1 ? 2 * filterRow.implicitHeight + toolbar.rowSpacing
                                                   : Math.max(filterRow.implicitHeight, toolbar.implicitHeight))
                            + 2 * OrvaneSpacing.small

            // In a narrow window the entry actions move under the filter
            // rather than lose their titles.
            GridLayout {
                id: toolbar
                anchors.left: parent.left
                anchors.right: parent.right
                anchors.top: parent.top
                anchors.topMargin: OrvaneSpacing.small
                anchors.leftMargin: OrvaneSpacing.large
                anchors.rightMargin: OrvaneSpacing.large
                columns: root.width < 640 ? 1 : 2
                columnSpacing: OrvaneSpacing.small
                rowSpacing: OrvaneSpacing.small

                Item {
                    Layout.fillWidth: true
                    implicitWidth: filterRow.implicitWidth
                    implicitHeight: filterRow.implicitHeight
                    OrvaneSegmentedControl {
                        id: filterRow
                        labels: pane.filterLabels
                        current: pane.filter
                        namePrefix: "filter-"
                        onChosen: index => pane.filter = index
                    }
                }

                RowLayout {
                    Layout.alignment: Qt.AlignRight
                    visible: pane.showsEntryActions
                    spacing: OrvaneSpacing.small

                    SymbolButton {
                        objectName: "addTerm"
                        visible: pane.showsEntryActions
                        symbol: "plus"
                        text: qsTr("Ord")
                        Accessible.description: qsTr("Legg til et ord")
                        OrvaneToolTip {
                            visible: parent.hovered
                            text: qsTr("Legg til et ord")
                        }
                        onClicked: pane.newTerm()
                    }
                    SymbolButton {
                        objectName: "addCorrection"
                        visible: pane.showsEntryActions
                        symbol: "plus"
                        text: qsTr("Korreksjon")
                        Accessible.description: qsTr("Legg til en korreksjon")
                        OrvaneToolTip {
                            visible: parent.hovered
                            text: qsTr("Legg til en korreksjon")
                        }
                        onClicked: pane.newCorrection()
                    }
                    SymbolButton {
                        id: moreButton
                        objectName: "moreMenu"
                        visible: pane.showsEntryActions
                        symbol: "ellipsis"
                        symbolOnly: true
                        Accessible.name: qsTr("Eksporter eller importer ordboka")
                        OrvaneToolTip {
                            visible: parent.hovered
                            text: qsTr("Eksporter eller importer ordboka")
                        }
                        onClicked: moreMenu.popup(moreButton, 0, moreButton.height)
                        OrvaneMenu {
                            id: moreMenu
                            OrvaneMenuItem { text: qsTr("Eksporter…"); onTriggered: pane.startExport() }
                            OrvaneMenuItem { text: qsTr("Importer…"); onTriggered: importDialog.ask("") }
                        }
                    }
                }
            }
        }

        Rectangle { Layout.fillWidth: true; implicitHeight: 1; color: OrvaneColor.divider }

        Item {
            id: contentArea
            Layout.fillWidth: true
            Layout.fillHeight: true

            ListView {
                id: entryList
                objectName: "entryList"
                anchors.fill: parent
                visible: pane.content === DictionaryPaneModel.Entries
                clip: true
                spacing: OrvaneSpacing.small
                topMargin: OrvaneSpacing.large
                bottomMargin: OrvaneSpacing.large
                model: pane.entries
                ScrollBar.vertical: ScrollBar { policy: size < 1 ? ScrollBar.AlwaysOn : ScrollBar.AlwaysOff }
                delegate: DictionaryEntryRow {
                    x: 16
                    width: ListView.view.width - 32
                    onToggleEnabled: value => pane.setEntryEnabled(entryID, value)
                    onEdit: pane.editEntry(entryID)
                    onDeleteRequested: pane.requestDelete(entryID)
                }
            }

            OrvaneEmptyState {
                anchors.fill: parent
                visible: pane.content === DictionaryPaneModel.NoMatch
                icon: "line.3.horizontal.decrease.circle"
                title: qsTr("Ingen oppføringer")
                message: qsTr("Ingen oppføringer for dette filteret.")
            }

            OrvaneEmptyState {
                anchors.fill: parent
                visible: pane.content === DictionaryPaneModel.LoadError
                icon: "wifi.exclamationmark"
                title: qsTr("Kunne ikke hente ordboken")
                message: qsTr("Noe gikk galt under henting fra serveren. Sjekk tilkoblingen og prøv igjen.")
                ctaLabel: qsTr("Prøv igjen")
                onCtaTriggered: pane.retry()
            }

            OrvaneEmptyState {
                anchors.fill: parent
                visible: pane.content === DictionaryPaneModel.EmptyDictionary
                icon: "character.book.closed"
                title: qsTr("Ordboken er tom")
                message: qsTr("Legg til ord og navn transkriberingen skal kjenne, og korreksjoner som retter feil til riktig.")

                Column {
                    spacing: OrvaneSpacing.medium
                    Row {
                        anchors.horizontalCenter: parent.horizontalCenter
                        spacing: OrvaneSpacing.small
                        OrvaneButton { text: qsTr("Legg til ord"); prominent: true; onClicked: pane.newTerm() }
                        OrvaneButton { text: qsTr("Legg til korreksjon"); onClicked: pane.newCorrection() }
                    }
                    Row {
                        anchors.horizontalCenter: parent.horizontalCenter
                        spacing: OrvaneSpacing.large
                        OrvaneButton {
                            text: qsTr("Bla i pakker")
                            flat: true
                            onClicked: pane.filter = DictionaryPaneModel.Packs
                        }
                        OrvaneButton {
                            text: qsTr("Importer…")
                            flat: true
                            onClicked: importDialog.ask("")
                        }
                    }
                }
            }

            BusyIndicator {
                anchors.centerIn: parent
                visible: pane.content === DictionaryPaneModel.Loading
                running: visible
            }

            Loader {
                anchors.fill: parent
                active: pane.content === DictionaryPaneModel.PackList
                sourceComponent: DictionaryPacksList {
                    packs: pane.packs
                    chipsOf: packID => pane.packChips(packID)
                    onSubscribe: (packID, subscribed) => pane.setPackSubscribed(packID, subscribed)
                }
            }

            // Busy overlay over the content while an export or import runs.
            Rectangle {
                anchors.fill: parent
                visible: pane.busyMessage !== ""
                color: OrvaneColor.withOpacity("black", 0.08)
                TapHandler {}
                Rectangle {
                    anchors.centerIn: parent
                    width: busyColumn.implicitWidth + 48
                    height: busyColumn.implicitHeight + 48
                    radius: OrvaneRadius.xLarge
                    color: OrvaneColor.surface
                    Column {
                        id: busyColumn
                        anchors.centerIn: parent
                        spacing: OrvaneSpacing.medium
                        BusyIndicator { anchors.horizontalCenter: parent.horizontalCenter; running: parent.visible }
                        Text {
                            text: pane.busyMessage
                            font: OrvaneFont.callout
                            color: OrvaneColor.textSecondary
                        }
                    }
                }
            }
        }
    }

    Loader {
        active: pane.editor !== null
        sourceComponent: DictionaryEditorSheet {
            parent: Overlay.overlay
            editor: pane.editor
            Component.onCompleted: open()
        }
    }

    OrvaneAlertDialog {
        objectName: "deleteConfirmation"
        visible: pane.pendingDeleteID !== ""
        title: qsTr("Slette oppføringen?")
        message: qsTr("Oppføringen slettes permanent. Dette kan ikke angres.")
        onClosed: pane.cancelDelete()
        OrvaneButton { text: qsTr("Avbryt"); onClicked: pane.cancelDelete() }
        OrvaneButton { objectName: "confirmDelete"; text: qsTr("Slett"); prominent: true; destructive: true; onClicked: pane.confirmDelete() }
    }

    OrvaneAlertDialog {
        objectName: "importResult"
        visible: pane.importResultMessage !== ""
        title: qsTr("Import fullført")
        message: pane.importResultMessage
        onClosed: pane.clearImportResult()
        OrvaneButton { objectName: "importResultOK"; text: qsTr("OK"); prominent: true; onClicked: pane.clearImportResult() }
    }

    OrvaneAlertDialog {
        objectName: "errorAlert"
        visible: pane.actionError !== ""
        title: qsTr("Kunne ikke fullføre")
        message: pane.actionError
        onClosed: pane.clearActionError()
        OrvaneButton { objectName: "errorAlertOK"; text: qsTr("OK"); prominent: true; onClicked: pane.clearActionError() }
    }

    OrvaneFileDialog {
        id: exportDialog
        title: qsTr("Eksporter ordboken")
        nameFilters: ["JSON (*.json)"]
        defaultSuffix: "json"
        onChosen: file => pane.saveExport(file)
        onCancelled: pane.discardExport()
    }

    OrvaneFileDialog {
        id: importDialog
        title: qsTr("Importer en ordbok")
        saving: false
        nameFilters: ["JSON (*.json)"]
        onChosen: file => pane.importFile(file)
    }

    Connections {
        target: pane
        function onExportReady() { exportDialog.ask(pane.proposedExportName) }
    }
}
