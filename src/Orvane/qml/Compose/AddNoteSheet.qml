import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import OrvaneDesign
import Orvane.Compose
import Orvane.Forms

// Adds one more note to a session from one of the user's templates. The
// presenter opens it with open(appModel, sessionID) and hears added(noteID).
Popup {
    id: root

    readonly property AddNoteSheetModel sheet: AddNoteSheetModel {
        onCloseRequested: root.close()
        onAdded: noteID => root.added(noteID)
    }

    signal added(string noteID)

    function show(appModel, sessionID) {
        root.sheet.open(appModel, sessionID)
        root.open()
    }

    objectName: "addNoteSheet"
    modal: true
    Overlay.modal: Rectangle { color: OrvaneColor.scrim }
    focus: true
    anchors.centerIn: Overlay.overlay
    width: 460
    // Fits a window at its smallest size.
    height: Overlay.overlay ? Math.min(520, Overlay.overlay.height - 2 * OrvaneSpacing.medium) : 520
    padding: 0
    closePolicy: Popup.CloseOnEscape
    readonly property DialogAccess access: DialogAccess { popup: root; name: sheetTitle.text }
    background: Rectangle {
        radius: OrvaneRadius.large
        color: OrvaneColor.background
        border.color: OrvaneColor.border
    }

    contentItem: ColumnLayout {
        spacing: 0

        Text {
            id: sheetTitle
            Layout.margins: OrvaneSpacing.large
            text: qsTr("Nytt notat fra mal")
            font: OrvaneFont.title
            color: OrvaneColor.textPrimary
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
                width: scroll.availableWidth - 32
                spacing: OrvaneSpacing.medium

                Item { implicitHeight: 4 }

                OrvaneEmptyState {
                    Layout.fillWidth: true
                    Layout.minimumHeight: 160
                    visible: !root.sheet.hasTemplates
                    icon: "doc.text"
                    title: qsTr("Ingen maler tilgjengelig")
                    message: qsTr("Ingen av malene dine støtter lydopptak ennå.")
                }

                Repeater {
                    model: root.sheet.templates
                    delegate: SurfaceCard {
                        id: card
                        required property var modelData
                        objectName: "sheetTemplate:" + modelData.name
                        Layout.fillWidth: true
                        clickable: true
                        selected: modelData.isSelected
                        accessibleName: modelData.name
                        onClicked: root.sheet.select(modelData.templateID)

                        RowLayout {
                            width: parent.width
                            spacing: OrvaneSpacing.medium
                            OrvaneIcon {
                                implicitWidth: 20
                                implicitHeight: 18
                                name: card.modelData.symbol
                                color: OrvaneColor.accent
                            }
                            ColumnLayout {
                                Layout.fillWidth: true
                                spacing: 3
                                RowLayout {
                                    spacing: OrvaneSpacing.xSmallPlus
                                    Text {
                                        text: card.modelData.title
                                        textFormat: Text.PlainText
                                        font: OrvaneFont.weighted(OrvaneFont.callout, Font.Medium)
                                        color: OrvaneColor.textPrimary
                                    }
                                    TagChip {
                                        visible: card.modelData.chip !== ""
                                        text: card.modelData.chip
                                    }
                                    // Lets the column grow: without a description
                                    // the name stays at the leading edge.
                                    Item { Layout.fillWidth: true }
                                }
                                Text {
                                    Layout.fillWidth: true
                                    visible: card.modelData.description !== ""
                                    text: card.modelData.description
                                    textFormat: Text.PlainText
                                    font: OrvaneFont.caption
                                    color: OrvaneColor.textSecondary
                                    wrapMode: Text.WordWrap
                                    maximumLineCount: 2
                                    elide: Text.ElideRight
                                }
                            }
                            SelectionMark {
                                selected: card.modelData.isSelected
                            }
                        }
                    }
                }

                ColumnLayout {
                    Layout.fillWidth: true
                    visible: root.sheet.hasSelection && !root.sheet.form.isEmpty
                    spacing: OrvaneSpacing.small
                    Rectangle {
                        Layout.fillWidth: true
                        Layout.topMargin: OrvaneSpacing.xSmall
                        Layout.bottomMargin: OrvaneSpacing.xSmall
                        implicitHeight: 1
                        color: OrvaneColor.divider
                    }
                    Text {
                        text: qsTr("Detaljer")
                        font: OrvaneFont.weighted(OrvaneFont.callout, Font.DemiBold)
                        color: OrvaneColor.textPrimary
                    }
                    SchemaFormView { Layout.fillWidth: true; form: root.sheet.form }
                }

                Item { implicitHeight: 4 }
            }
        }

        Rectangle { Layout.fillWidth: true; implicitHeight: 1; color: OrvaneColor.divider }

        ColumnLayout {
            Layout.fillWidth: true
            Layout.margins: OrvaneSpacing.large
            spacing: OrvaneSpacing.small

            Row {
                visible: root.sheet.remainingText !== ""
                spacing: OrvaneSpacing.xSmall
                OrvaneIcon {
                    anchors.verticalCenter: parent.verticalCenter
                    width: 12
                    height: 12
                    name: "exclamationmark.circle"
                    color: OrvaneColor.systemOrange
                }
                Text {
                    text: root.sheet.remainingText
                    font: OrvaneFont.caption
                    color: OrvaneColor.systemOrange
                }
            }
            Text {
                Layout.fillWidth: true
                visible: root.sheet.errorMessage !== ""
                text: root.sheet.errorMessage
                font: OrvaneFont.caption
                color: OrvaneColor.systemRed
                wrapMode: Text.WordWrap
            }
            RowLayout {
                Layout.fillWidth: true
                Item { Layout.fillWidth: true }
                OrvaneButton {
                    objectName: "sheetCancel"
                    text: qsTr("Avbryt")
                    Accessible.name: qsTr("Avbryt")
                    onClicked: root.sheet.cancel()
                }
                OrvaneButton {
                    objectName: "sheetAdd"
                    text: qsTr("Legg til og generer")
                    prominent: true
                    enabled: root.sheet.canSubmit
                    Accessible.name: qsTr("Legg til og generer")
                    leftPadding: root.sheet.busy ? OrvaneSpacing.medium + 16 : OrvaneSpacing.medium
                    onClicked: {
                        root.contentItem.forceActiveFocus()
                        root.sheet.add()
                    }
                    Spinner {
                        anchors.verticalCenter: parent.verticalCenter
                        x: OrvaneSpacing.medium - 2
                        visible: root.sheet.busy
                        color: parent.foreground
                    }
                }
            }
        }
    }

    Shortcut {
        sequences: ["Return", "Enter"]
        // A line break typed into a text field stays a line break.
        enabled: root.visible && !(root.contentItem.Window.activeFocusItem instanceof TextEdit)
        onActivated: {
            root.contentItem.forceActiveFocus()
            root.sheet.add()
        }
    }
}
