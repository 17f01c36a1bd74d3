import QtQuick
import QtQuick.Controls
import QtQuick.Dialogs
import QtQuick.Layouts
import OrvaneDesign
import Orvane.Routines

// Creates or edits one routine: name, templates, target folder, local copy.
Item {
    id: root

    required property RoutineEditorModel editor

    component CardTitle: Text {
        font: OrvaneFont.headline
        color: OrvaneColor.textPrimary
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        // The same height as the page header of the list it came from, so
        // the divider stays put when the editor opens.
        PageHeader {
            id: headerHeight
            visible: false
        }

        RowLayout {
            Layout.fillWidth: true
            Layout.preferredHeight: headerHeight.barHeight - 2 * OrvaneSpacing.medium
            Layout.minimumHeight: Layout.preferredHeight
            Layout.maximumHeight: Layout.preferredHeight
            Layout.leftMargin: OrvaneSpacing.large
            Layout.rightMargin: OrvaneSpacing.large
            Layout.topMargin: OrvaneSpacing.medium
            Layout.bottomMargin: OrvaneSpacing.medium
            spacing: OrvaneSpacing.medium

            OrvaneButton {
                objectName: "backButton"
                enabled: !root.editor.isSaving
                Accessible.name: qsTr("Tilbake")
                onClicked: root.editor.back()
                contentItem: Row {
                    spacing: OrvaneSpacing.xSmall
                    OrvaneIcon {
                        anchors.verticalCenter: parent.verticalCenter
                        name: "chevron.backward"
                        width: 14
                        height: 14
                        color: OrvaneColor.textPrimary
                    }
                    Text {
                        anchors.verticalCenter: parent.verticalCenter
                        text: qsTr("Tilbake")
                        font: OrvaneFont.body
                        color: OrvaneColor.textPrimary
                    }
                }
            }
            Text {
                text: root.editor.title
                font: OrvaneFont.heading
                color: OrvaneColor.textPrimary
            }
            Text {
                Layout.fillWidth: true
                horizontalAlignment: Text.AlignRight
                visible: root.editor.errorMessage !== ""
                text: root.editor.errorMessage
                font: OrvaneFont.caption
                color: OrvaneColor.systemRed
                maximumLineCount: 2
                wrapMode: Text.WordWrap
                elide: Text.ElideRight
            }
            Item { Layout.fillWidth: true; visible: root.editor.errorMessage === "" }
            OrvaneButton {
                objectName: "saveRoutine"
                text: qsTr("Lagre rutine")
                prominent: true
                enabled: root.editor.canSave
                onClicked: root.editor.save()
                leftPadding: root.editor.isSaving ? OrvaneSpacing.medium + 16 : OrvaneSpacing.medium
                Spinner {
                    anchors.verticalCenter: parent.verticalCenter
                    x: OrvaneSpacing.medium - 2
                    visible: root.editor.isSaving
                    color: parent.foreground
                }
            }
        }

        Rectangle { Layout.fillWidth: true; implicitHeight: 1; color: OrvaneColor.divider }

        ScrollView {
            id: scroll
            Layout.fillWidth: true
            Layout.fillHeight: true
            contentWidth: availableWidth
            ScrollBar.vertical.policy: ScrollBar.vertical.size < 1 ? ScrollBar.AlwaysOn : ScrollBar.AlwaysOff

            ColumnLayout {
                x: 16
                width: Math.min(OrvaneSpacing.readingWidth, scroll.availableWidth - 32)
                spacing: OrvaneSpacing.large

                Item { implicitHeight: 0 }

                SurfaceCard {
                    Layout.fillWidth: true
                    ColumnLayout {
                        width: parent.width
                        spacing: OrvaneSpacing.small
                        CardTitle { text: qsTr("Navn") }
                        OrvaneTextField {
                            objectName: "routineName"
                            Layout.fillWidth: true
                            placeholderText: qsTr("Navn på rutinen")
                            text: root.editor.name
                            onTextEdited: root.editor.name = text
                            Accessible.name: qsTr("Navn")
                        }
                    }
                }

                SurfaceCard {
                    Layout.fillWidth: true
                    ColumnLayout {
                        width: parent.width
                        spacing: OrvaneSpacing.medium
                        CardTitle { text: qsTr("Generer") }
                        Text {
                            visible: templateGrid.count === 0
                            text: qsTr("Ingen maler tilgjengelig ennå.")
                            font: OrvaneFont.caption
                            color: OrvaneColor.textSecondary
                        }
                        GridView {
                            id: templateGrid
                            objectName: "templateGrid"
                            readonly property int columns: Math.max(1, Math.floor((width + 12) / (220 + 12)))
                            Layout.fillWidth: true
                            visible: count > 0
                            implicitHeight: Math.ceil(count / columns) * cellHeight
                            interactive: false
                            cellWidth: width / columns
                            cellHeight: 72
                            model: root.editor.templates
                            delegate: Item {
                                id: cell
                                required property string templateID
                                required property string name
                                required property var description
                                required property var icon
                                required property var category
                                width: GridView.view.cellWidth
                                height: GridView.view.cellHeight
                                RoutineTemplateCard {
                                    anchors.fill: parent
                                    anchors.rightMargin: OrvaneSpacing.medium
                                    anchors.bottomMargin: OrvaneSpacing.medium
                                    templateID: cell.templateID
                                    name: cell.name
                                    description: cell.description
                                    icon: cell.icon
                                    category: cell.category
                                    isSelected: root.editor.templateIDs.includes(cell.templateID)
                                    onClicked: root.editor.toggleTemplate(cell.templateID)
                                }
                            }
                        }
                        Rectangle { Layout.fillWidth: true; implicitHeight: 1; color: OrvaneColor.divider }
                        RowLayout {
                            spacing: OrvaneSpacing.small
                            Text { text: qsTr("Mål-mappe"); font: OrvaneFont.body; color: OrvaneColor.textPrimary }
                            OrvaneComboBox {
                                objectName: "folderPicker"
                                Layout.maximumWidth: 320
                                Layout.preferredWidth: 240
                                model: root.editor.folderChoices
                                currentIndex: root.editor.folderIndex
                                onActivated: index => root.editor.folderIndex = index
                                Accessible.name: qsTr("Mål-mappe")
                            }
                        }
                    }
                }

                SurfaceCard {
                    Layout.fillWidth: true
                    ColumnLayout {
                        width: parent.width
                        spacing: OrvaneSpacing.small
                        OrvaneSwitch {
                            objectName: "deliverLocal"
                            text: qsTr("Lever lokalt")
                            font: OrvaneFont.headline
                            checked: root.editor.deliverLocal
                            onToggled: root.editor.deliverLocal = checked
                            Accessible.name: text
                        }
                        Text {
                            Layout.fillWidth: true
                            text: qsTr("Lagrer i tillegg en Markdown-kopi i en mappe på denne maskinen.")
                            font: OrvaneFont.caption
                            color: OrvaneColor.textSecondary
                            wrapMode: Text.WordWrap
                        }
                        Text {
                            Layout.fillWidth: true
                            visible: root.editor.deliveryRow === RoutineEditorModel.NeedsFolder
                            text: qsTr("Velg en mål-mappe over for å knytte en lokal mappe på denne maskinen.")
                            font: OrvaneFont.caption
                            color: OrvaneColor.systemOrange
                            wrapMode: Text.WordWrap
                        }
                        OrvaneButton {
                            objectName: "chooseDirectory"
                            visible: root.editor.deliveryRow === RoutineEditorModel.ChooseDirectory
                            text: qsTr("Velg mappe på denne maskinen")
                            onClicked: folderDialog.open()
                        }
                        RowLayout {
                            Layout.fillWidth: true
                            visible: root.editor.deliveryRow === RoutineEditorModel.ShowsDirectory
                            Text {
                                Layout.fillWidth: true
                                text: root.editor.destinationPath
                                font: OrvaneFont.caption
                                color: OrvaneColor.textSecondary
                                elide: Text.ElideMiddle
                            }
                            OrvaneButton {
                                text: qsTr("Endre…")
                                onClicked: folderDialog.open()
                            }
                        }
                    }
                }

                SurfaceCard {
                    Layout.fillWidth: true
                    tint: OrvaneColor.accent
                    ColumnLayout {
                        width: parent.width
                        spacing: OrvaneSpacing.small
                        CardTitle { text: qsTr("Oppsummering") }
                        Text {
                            objectName: "routineSummary"
                            Layout.fillWidth: true
                            text: root.editor.summary
                            font: OrvaneFont.body
                            color: OrvaneColor.textPrimary
                            wrapMode: Text.WordWrap
                        }
                    }
                }

                Item { implicitHeight: 0 }
            }
        }
    }

    FolderDialog {
        id: folderDialog
        title: qsTr("Velg mappa hvor notater skal lagres lokalt")
        acceptLabel: qsTr("Velg")
        onAccepted: root.editor.chooseDirectory(selectedFolder)
    }
}
