import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import OrvaneDesign
import Orvane.Sharing

// Notes others shared with the user: the list on the left, the selected
// note read-only on the right.
Item {
    id: pane

    required property SharedWithMeModel shared

    Component.onCompleted: pane.shared.appear()
    Component.onDestruction: pane.shared.disappear()

    Rectangle {
        anchors.fill: parent
        color: OrvaneColor.background
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        PageHeader {
            Layout.fillWidth: true
            title: qsTr("Delt med meg")

            OrvaneButton {
                id: refreshButton
                objectName: "refreshShared"
                text: qsTr("Oppdater")
                Accessible.name: text
                onClicked: pane.shared.refresh()

                contentItem: Row {
                    spacing: OrvaneSpacing.xSmall
                    OrvaneIcon {
                        objectName: "refreshSymbol"
                        anchors.verticalCenter: parent.verticalCenter
                        name: "arrow.clockwise"
                        color: refreshButton.foreground
                        width: OrvaneFont.body.pixelSize
                        height: width
                    }
                    Text {
                        anchors.verticalCenter: parent.verticalCenter
                        text: refreshButton.text
                        font: refreshButton.font
                        color: refreshButton.foreground
                    }
                }
            }
        }

        OrvaneEmptyState {
            Layout.fillWidth: true
            Layout.fillHeight: true
            visible: pane.shared.listState === "error"
            icon: "wifi.exclamationmark"
            title: qsTr("Kunne ikke hente delte notater")
            message: pane.shared.loadError
            ctaLabel: qsTr("Prøv igjen")
            onCtaTriggered: pane.shared.refresh()
        }

        Item {
            Layout.fillWidth: true
            Layout.fillHeight: true
            visible: pane.shared.listState === "loading"
            Column {
                anchors.centerIn: parent
                spacing: OrvaneSpacing.small
                Spinner { anchors.horizontalCenter: parent.horizontalCenter }
                Text { text: qsTr("Laster delte notater…"); font: OrvaneFont.caption; color: OrvaneColor.textSecondary }
            }
        }

        OrvaneEmptyState {
            Layout.fillWidth: true
            Layout.fillHeight: true
            visible: pane.shared.listState === "empty"
            icon: "person.2"
            title: qsTr("Ingen delte notater")
            message: qsTr("Når noen deler et notat med deg, dukker det opp her.")
        }

        RowLayout {
            Layout.fillWidth: true
            Layout.fillHeight: true
            visible: pane.shared.listState === "content"
            spacing: 0

            ListView {
                id: list
                objectName: "sharedList"
                // The first row's tint and focus ring stand clear of the divider above.
                topMargin: OrvaneSpacing.xSmall
                bottomMargin: OrvaneSpacing.xSmall
                Layout.preferredWidth: 280
                Layout.fillHeight: true
                clip: true
                focus: true
                activeFocusOnTab: true
                model: pane.shared.rows
                Accessible.name: qsTr("Delte notater")
                Accessible.role: Accessible.List
                ScrollBar.vertical: ScrollBar {}

                // The arrows move the choice, as in the notes list.
                Keys.onUpPressed: list.moveChoice(-1)
                Keys.onDownPressed: list.moveChoice(1)

                function moveChoice(step) {
                    currentIndex = Math.max(0, Math.min(count - 1, currentIndex + step))
                    if (currentItem)
                        currentItem.clicked()
                }

                delegate: OrvaneListRow {
                    id: row
                    required property int index
                    required property string noteID
                    required property string title
                    required property string subtitle
                    required property string symbol
                    required property string originLine

                    width: ListView.view.width
                    topPadding: OrvaneSpacing.xSmallPlus
                    bottomPadding: OrvaneSpacing.xSmallPlus
                    selected: row.noteID === pane.shared.selectedNoteID
                    focusMarked: ListView.isCurrentItem && list.activeFocus
                    Accessible.name: row.title
                    onClicked: {
                        list.currentIndex = row.index
                        pane.shared.selectedNoteID = row.noteID
                    }

                    contentItem: Column {
                        spacing: OrvaneSpacing.xxSmall
                        Text {
                            width: parent.width
                            text: row.title
                            textFormat: Text.PlainText
                            font: OrvaneFont.body
                            color: OrvaneColor.textPrimary
                            elide: Text.ElideRight
                        }
                        Text {
                            width: parent.width
                            visible: row.subtitle !== ""
                            text: row.subtitle
                            textFormat: Text.PlainText
                            font: OrvaneFont.caption
                            color: OrvaneColor.textSecondary
                            elide: Text.ElideRight
                        }
                        Row {
                            width: parent.width
                            spacing: OrvaneSpacing.xSmall
                            OrvaneIcon {
                                anchors.verticalCenter: parent.verticalCenter
                                name: row.symbol
                                color: OrvaneColor.textSecondary
                                width: OrvaneFont.caption.pixelSize + 1
                                height: width
                            }
                            Text {
                                width: parent.width - x
                                text: row.originLine
                                textFormat: Text.PlainText
                                font: OrvaneFont.caption
                                color: OrvaneColor.textSecondary
                                elide: Text.ElideRight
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

                OrvaneEmptyState {
                    anchors.fill: parent
                    visible: !pane.shared.detail
                    icon: "person.2"
                    title: qsTr("Velg et notat")
                    message: qsTr("Notater som er delt med deg vises her.")
                }

                // One reader per selected row, built with the selection and
                // gone with it: nothing of one note's view stays for the next.
                Repeater {
                    model: pane.shared.detail ? [pane.shared.detail] : []
                    delegate: SharedNoteDetailPane {
                        required property var modelData
                        anchors.fill: parent
                        reader: modelData
                    }
                }
            }
        }
    }
}
