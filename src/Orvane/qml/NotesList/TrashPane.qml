import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import OrvaneDesign
import Orvane.NotesList

// The trash: deleted sessions, newest first, each with its restore button.
Item {
    id: pane

    required property TrashModel trash

    Component.onCompleted: pane.trash.appear()
    Component.onDestruction: pane.trash.disappear()

    Rectangle {
        anchors.fill: parent
        color: OrvaneColor.background
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        PageHeader {
            Layout.fillWidth: true
            title: qsTr("Papirkurv")
        }

        OrvaneEmptyState {
            Layout.fillWidth: true
            Layout.fillHeight: true
            visible: pane.trash.listState === "error"
            icon: "exclamationmark.triangle"
            title: qsTr("Kunne ikke laste papirkurven")
            message: pane.trash.errorMessage
        }

        OrvaneEmptyState {
            objectName: "trashEmpty"
            Layout.fillWidth: true
            Layout.fillHeight: true
            visible: pane.trash.listState === "empty"
            icon: "trash"
            title: qsTr("Papirkurven er tom")
            message: pane.trash.residencyMessage
        }

        Item {
            Layout.fillWidth: true
            Layout.fillHeight: true
            visible: pane.trash.listState === "skeleton"

            Column {
                anchors.centerIn: parent
                spacing: OrvaneSpacing.small
                Spinner { anchors.horizontalCenter: parent.horizontalCenter }
                Text {
                    text: qsTr("Laster papirkurv…")
                    font: OrvaneFont.caption
                    color: OrvaneColor.textSecondary
                }
            }
        }

        Row {
            Layout.fillWidth: true
            Layout.leftMargin: OrvaneSpacing.small
            Layout.topMargin: OrvaneSpacing.xSmall
            Layout.bottomMargin: OrvaneSpacing.xSmall
            visible: pane.trash.listState === "content" && pane.trash.showsRefreshBanner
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

        ListView {
            id: list
            objectName: "trashList"
            // The first row's tint and focus ring stand clear of the divider above.
            topMargin: OrvaneSpacing.xSmall
            bottomMargin: OrvaneSpacing.xSmall
            Layout.fillWidth: true
            Layout.fillHeight: true
            visible: pane.trash.listState === "content"
            clip: true
            focus: true
            activeFocusOnTab: true
            model: pane.trash.rows
            Accessible.name: qsTr("Papirkurv")
            Accessible.role: Accessible.List
            ScrollBar.vertical: ScrollBar {}

            ListEndWatcher {
                target: list
                onEndInView: row => pane.trash.showRowsThrough(row)
            }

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
                required property string sessionID
                required property string title
                required property string dateText

                width: ListView.view.width
                selected: row.sessionID === pane.trash.selectedSessionID
                focusMarked: ListView.isCurrentItem && list.activeFocus
                Accessible.name: row.title
                onClicked: {
                    list.currentIndex = row.index
                    pane.trash.selectedSessionID = row.sessionID
                }

                contentItem: RowLayout {
                    spacing: OrvaneSpacing.small

                    Column {
                        Layout.fillWidth: true
                        spacing: 3

                        Text {
                            width: parent.width
                            text: row.title
                            textFormat: Text.PlainText
                            font: OrvaneFont.weighted(OrvaneFont.body, Font.Medium)
                            color: OrvaneColor.textPrimary
                            elide: Text.ElideRight
                            maximumLineCount: 1
                        }
                        Text {
                            visible: row.dateText !== ""
                            text: row.dateText
                            textFormat: Text.PlainText
                            font: OrvaneFont.caption2
                            color: OrvaneColor.textSecondary
                        }
                    }

                    OrvaneButton {
                        objectName: "restore-" + row.sessionID
                        text: qsTr("Gjenopprett")
                        font: OrvaneFont.caption
                        enabled: pane.trash.busyID !== row.sessionID
                        Accessible.name: qsTr("Gjenopprett %1").arg(row.title)
                        onClicked: pane.trash.restore(row.sessionID)
                    }
                }
            }

            Text {
                anchors.bottom: parent.bottom
                anchors.left: parent.left
                anchors.right: parent.right
                padding: OrvaneSpacing.small
                visible: pane.trash.restoreError !== ""
                text: pane.trash.restoreError
                textFormat: Text.PlainText
                font: OrvaneFont.caption
                color: OrvaneColor.danger
                wrapMode: Text.WordWrap
            }
        }

        Rectangle {
            Layout.fillWidth: true
            implicitHeight: 1
            color: OrvaneColor.divider
            visible: pane.trash.listState === "content"
        }

        Text {
            Layout.fillWidth: true
            visible: pane.trash.listState === "content"
            leftPadding: OrvaneSpacing.medium
            rightPadding: OrvaneSpacing.medium
            topPadding: OrvaneSpacing.xSmallPlus
            bottomPadding: OrvaneSpacing.xSmallPlus
            text: pane.trash.residencyMessage
            textFormat: Text.PlainText
            font: OrvaneFont.caption2
            color: OrvaneColor.textSecondary
            wrapMode: Text.WordWrap
        }
    }
}
