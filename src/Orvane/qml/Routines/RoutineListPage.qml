import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import OrvaneDesign
import Orvane.Routines

// The routines of the organisation by name, with pins and deletion.
Item {
    id: root

    required property RoutineListModel list
    signal create()
    signal open(string routineID)

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        PageHeader {
            Layout.fillWidth: true
            title: qsTr("Rutiner")

            OrvaneButton {
                id: newRoutine
                objectName: "newRoutine"
                text: qsTr("Ny rutine")
                contentItem: Row {
                    spacing: OrvaneSpacing.xSmall
                    OrvaneIcon {
                        anchors.verticalCenter: parent.verticalCenter
                        name: "plus"
                        width: OrvaneFont.body.pixelSize
                        height: width
                        color: OrvaneColor.textPrimary
                    }
                    Text {
                        anchors.verticalCenter: parent.verticalCenter
                        text: newRoutine.text
                        font: newRoutine.font
                        color: OrvaneColor.textPrimary
                    }
                }
                OrvaneToolTip {
                    visible: parent.hovered
                    text: qsTr("Lag en ny rutine")
                }
                onClicked: root.create()
            }
        }

        Item {
            Layout.fillWidth: true
            Layout.fillHeight: true

            OrvaneEmptyState {
                anchors.fill: parent
                visible: root.list.content === RoutineListModel.Error
                icon: "wifi.exclamationmark"
                title: qsTr("Kunne ikke hente rutinene")
                message: qsTr("Noe gikk galt under henting fra serveren. Sjekk tilkoblingen og prøv igjen.")
                ctaLabel: qsTr("Prøv igjen")
                onCtaTriggered: root.list.retry()
            }

            BusyIndicator {
                anchors.centerIn: parent
                visible: root.list.content === RoutineListModel.Waiting
                running: visible
            }

            OrvaneEmptyState {
                anchors.fill: parent
                visible: root.list.content === RoutineListModel.Empty
                icon: "bolt"
                title: qsTr("Ingen rutiner ennå")
                message: qsTr("Velg mal og mappe én gang. Rutinen kjører automatisk hver gang du tar opp — notatet genereres og havner i riktig mappe.")
                OrvaneButton {
                    text: qsTr("Ny rutine")
                    prominent: true
                    onClicked: root.create()
                }
            }

            ListView {
                id: rows
                objectName: "routineList"
                anchors.fill: parent
                visible: root.list.content === RoutineListModel.List
                clip: true
                spacing: OrvaneSpacing.xSmallPlus
                topMargin: OrvaneSpacing.large
                bottomMargin: OrvaneSpacing.large
                model: root.list.rows
                ScrollBar.vertical: ScrollBar { policy: size < 1 ? ScrollBar.AlwaysOn : ScrollBar.AlwaysOff }

                footer: Text {
                    x: OrvaneSpacing.xLarge
                    width: ListView.view.width - 2 * OrvaneSpacing.xLarge
                    topPadding: OrvaneSpacing.small
                    text: qsTr("Festede rutiner blir hurtigknapper i panelet (maks 3).")
                    font: OrvaneFont.caption
                    color: OrvaneColor.textSecondary
                    wrapMode: Text.WordWrap
                }

                delegate: Rectangle {
                    id: row

                    required property int index
                    required property string routineID
                    required property string name
                    required property string summary
                    required property bool isPinned

                    x: OrvaneSpacing.large
                    width: ListView.view.width - 2 * OrvaneSpacing.large
                    implicitHeight: rowLayout.implicitHeight + 2 * (4 + OrvaneSpacing.small)
                    color: hover.hovered ? OrvaneColor.surfaceMuted : OrvaneColor.surface
                    radius: OrvaneRadius.medium
                    border.color: OrvaneColor.divider
                    activeFocusOnTab: true
                    Accessible.role: Accessible.Button
                    Accessible.name: row.name
                    Accessible.onPressAction: root.open(row.routineID)
                    Keys.onReturnPressed: root.open(row.routineID)

                    HoverHandler { id: hover }
                    TapHandler {
                        acceptedButtons: Qt.LeftButton
                        onTapped: root.open(row.routineID)
                    }
                    TapHandler {
                        acceptedButtons: Qt.RightButton
                        onTapped: contextMenu.popup()
                    }

                    OrvaneMenu {
                        id: contextMenu
                        OrvaneMenuItem {
                            text: RoutineWording.pinMenuText(row.isPinned, root.list.canPin)
                            enabled: row.isPinned || root.list.canPin
                            onTriggered: row.isPinned ? root.list.unpin(row.routineID) : root.list.pin(row.routineID)
                        }
                        OrvaneMenuItem {
                            text: qsTr("Slett")
                            onTriggered: root.list.requestDelete(row.routineID)
                        }
                    }

                    RowLayout {
                        id: rowLayout
                        anchors.fill: parent
                        anchors.leftMargin: OrvaneSpacing.medium
                        anchors.rightMargin: OrvaneSpacing.small
                        anchors.topMargin: OrvaneSpacing.xSmall + OrvaneSpacing.small
                        anchors.bottomMargin: OrvaneSpacing.xSmall + OrvaneSpacing.small
                        spacing: OrvaneSpacing.small

                        ColumnLayout {
                            Layout.fillWidth: true
                            spacing: OrvaneSpacing.xSmall
                            Text {
                                Layout.fillWidth: true
                                text: row.name
                                textFormat: Text.PlainText
                                font: OrvaneFont.headline
                                color: OrvaneColor.textPrimary
                                elide: Text.ElideRight
                            }
                            Text {
                                Layout.fillWidth: true
                                text: row.summary
                                textFormat: Text.PlainText
                                font: OrvaneFont.callout
                                color: OrvaneColor.textSecondary
                                maximumLineCount: 1
                                elide: Text.ElideRight
                            }
                        }

                        Item {
                            implicitWidth: 28
                            implicitHeight: 28
                            OrvaneIconButton {
                                objectName: "pin-" + row.name
                                anchors.right: parent.right
                                anchors.verticalCenter: parent.verticalCenter
                                visible: row.isPinned || hover.hovered
                                enabled: row.isPinned || root.list.canPin
                                Accessible.name: RoutineWording.pinHelp(row.isPinned, root.list.canPin)
                                OrvaneToolTip {
                                    visible: parent.hovered
                                    text: RoutineWording.pinHelp(row.isPinned, root.list.canPin)
                                }
                                onClicked: root.list.togglePin(row.routineID)
                                contentItem: OrvaneIcon {
                                    implicitWidth: 14
                                    implicitHeight: implicitWidth
                                    name: row.isPinned ? "pin.fill" : "pin"
                                    color: row.isPinned ? OrvaneColor.accent : OrvaneColor.textSecondary
                                }
                            }
                        }
                    }
                }
            }
        }
    }

    Popup {
        id: deleteConfirmation
        objectName: "deleteRoutineConfirmation"
        visible: root.list.pendingDeleteID !== ""
        modal: true
        focus: true
        readonly property DialogAccess access: DialogAccess {
            popup: deleteConfirmation; name: deleteTitle.text; description: deleteMessage.text
        }
        Overlay.modal: Rectangle { color: OrvaneColor.scrim }
        anchors.centerIn: Overlay.overlay
        width: Math.min(420, root.width - 32)
        padding: OrvaneSpacing.xLarge
        closePolicy: Popup.CloseOnEscape
        onClosed: root.list.cancelDelete()
        background: Rectangle {
            radius: OrvaneRadius.large
            color: OrvaneColor.background
            border.color: OrvaneColor.border
        }
        contentItem: ColumnLayout {
            spacing: OrvaneSpacing.medium
            Text {
                id: deleteTitle
                Layout.fillWidth: true
                text: qsTr("Slette rutinen?")
                font: OrvaneFont.weighted(OrvaneFont.headline, Font.DemiBold)
                color: OrvaneColor.textPrimary
            }
            Text {
                id: deleteMessage
                Layout.fillWidth: true
                text: qsTr("Rutinen slettes permanent. Dette kan ikke angres.")
                font: OrvaneFont.body
                color: OrvaneColor.textSecondary
                wrapMode: Text.WordWrap
            }
            RowLayout {
                Layout.alignment: Qt.AlignRight
                spacing: OrvaneSpacing.small
                OrvaneButton { text: qsTr("Avbryt"); onClicked: root.list.cancelDelete() }
                OrvaneButton { objectName: "confirmDeleteRoutine"; text: qsTr("Slett"); prominent: true; destructive: true; onClicked: root.list.confirmDelete() }
            }
        }
    }
}
