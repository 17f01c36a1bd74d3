import QtQuick
import QtQuick.Controls
import OrvaneDesign
import Orvane.Sharing

// One session of the notes list: title, summary and the meta line. Reports
// itself when it comes into view, so the next page loads in time.
ItemDelegate {
    id: row

    required property string sessionID
    required property string title
    required property string summaryLine
    required property string metaKind
    required property string metaText
    required property int badgeKind
    required property string badgeSymbol
    required property string badgeLabel
    required property string originLabel
    required property string originSymbol
    required property string folderName
    required property bool hasFolder
    required property var shareIndicators
    required property int index

    property bool selected: false

    signal chosen()
    signal opened()
    signal menuAsked()

    topPadding: 5
    bottomPadding: 5
    leftPadding: OrvaneSpacing.medium
    rightPadding: OrvaneSpacing.medium
    highlighted: selected
    Accessible.name: row.title
    Accessible.role: Accessible.ListItem

    Drag.active: drag.active
    Drag.dragType: Drag.Automatic
    Drag.supportedActions: Qt.MoveAction | Qt.CopyAction
    Drag.mimeData: ({ "text/plain": row.sessionID })

    background: Rectangle {
        color: row.selected ? OrvaneColor.accentSoft : (row.hovered ? OrvaneColor.surfaceSubtle : "transparent")
        radius: OrvaneRadius.small
    }

    contentItem: Column {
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
            width: parent.width
            visible: row.summaryLine !== ""
            text: row.summaryLine
            textFormat: Text.PlainText
            font: OrvaneFont.caption
            color: OrvaneColor.textSecondary
            elide: Text.ElideRight
            maximumLineCount: 1
        }

        Row {
            width: parent.width
            spacing: 6

            ShareIndicators {
                indicators: row.shareIndicators
                size: OrvaneFont.caption2.pixelSize + 2
            }

            Text {
                visible: row.metaKind !== "badge" && row.metaText !== ""
                text: row.metaText
                textFormat: Text.PlainText
                font: OrvaneFont.caption2
                color: OrvaneColor.textSecondary
                elide: Text.ElideRight
            }

            StatusBadgeLabel {
                visible: row.metaKind === "badge"
                kind: row.badgeKind
                symbol: row.badgeSymbol
                label: row.badgeLabel
                originLabel: row.originLabel
                originSymbol: row.originSymbol
            }

            Row {
                visible: row.folderName !== ""
                spacing: 3

                OrvaneIcon {
                    anchors.verticalCenter: parent.verticalCenter
                    name: "folder"
                    color: OrvaneColor.textSecondary
                    width: OrvaneFont.caption2.pixelSize + 2
                    height: width
                }

                Text {
                    text: row.folderName
                    textFormat: Text.PlainText
                    font: OrvaneFont.caption2
                    color: OrvaneColor.textSecondary
                    elide: Text.ElideRight
                }
            }
        }
    }

    DragHandler {
        id: drag
        target: null
    }

    TapHandler {
        acceptedButtons: Qt.LeftButton
        onTapped: row.chosen()
        onDoubleTapped: row.opened()
    }

    TapHandler {
        acceptedButtons: Qt.RightButton
        onTapped: {
            row.chosen()
            row.menuAsked()
        }
    }
}
