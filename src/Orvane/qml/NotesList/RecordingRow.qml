import QtQuick
import OrvaneDesign
import Orvane.Sharing

// One session of the notes list: title, summary and the meta line. Reports
// itself when it comes into view, so the next page loads in time.
//
// A plain item rather than a control: a window of the list builds dozens of
// rows before its first frame, and the parts most rows do not show (status
// badge, folder, share icons) are only built for the rows that show them.
// Those parts read their words from the row's model when they are built, so
// a row that does not show them never asks for them.
Item {
    id: row

    required property var model
    required property string sessionID
    required property string title
    required property string summaryLine
    required property string metaKind
    required property string metaText
    required property string folderName
    required property bool hasFolder
    required property int index

    property bool selected: false
    // The list's keyboard focus is on this row.
    property bool focusMarked: false
    readonly property bool hasMetaParts: metaKind === "badge" || folderName !== "" || model.shareIndicators.length > 0
    readonly property bool hovered: hover.hovered

    signal chosen()
    signal opened()
    signal menuAsked()

    implicitHeight: lines.implicitHeight + 10
    Accessible.name: row.title
    Accessible.role: Accessible.ListItem
    Accessible.selectable: true
    Accessible.selected: row.selected
    // A screen reader's activation chooses the row, as a click does.
    Accessible.onPressAction: row.chosen()

    Rectangle {
        anchors.fill: parent
        visible: row.selected || row.hovered
        color: row.selected ? OrvaneColor.accentSoft : OrvaneColor.surfaceSubtle
        radius: OrvaneRadius.small
    }

    FocusRing {
        objectName: "focusRing"
        visible: row.focusMarked
    }

    Column {
        id: lines
        x: OrvaneSpacing.medium
        y: 5
        width: row.width - 2 * OrvaneSpacing.medium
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

        // Most rows' meta line is its text alone; a row that shows a badge, a
        // folder or share icons builds the whole line.
        Text {
            visible: !row.hasMetaParts && row.metaText !== ""
            text: row.metaText
            textFormat: Text.PlainText
            font: OrvaneFont.caption2
            color: OrvaneColor.textSecondary
            elide: Text.ElideRight
        }

        Loader {
            width: parent.width
            active: row.hasMetaParts
            visible: active

            sourceComponent: Row {
                spacing: OrvaneSpacing.xSmallPlus

                Loader {
                    active: row.model.shareIndicators.length > 0
                    visible: active
                    anchors.verticalCenter: parent.verticalCenter
                    sourceComponent: Row {
                        spacing: OrvaneSpacing.xSmallPlus

                        ShareIndicators {
                            indicators: row.model.shareIndicators
                            size: OrvaneFont.caption2.pixelSize + 2
                        }
                    }
                }

                Text {
                    visible: row.metaKind !== "badge" && row.metaText !== ""
                    text: row.metaText
                    textFormat: Text.PlainText
                    font: OrvaneFont.caption2
                    color: OrvaneColor.textSecondary
                    elide: Text.ElideRight
                }

                Loader {
                    active: row.metaKind === "badge"
                    visible: active
                    anchors.verticalCenter: parent.verticalCenter
                    sourceComponent: StatusBadgeLabel {
                        kind: row.model.badgeKind
                        symbol: row.model.badgeSymbol
                        label: row.model.badgeLabel
                        originLabel: row.model.originLabel
                        originSymbol: row.model.originSymbol
                    }
                }

                Loader {
                    active: row.folderName !== ""
                    visible: active
                    anchors.verticalCenter: parent.verticalCenter
                    sourceComponent: Row {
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
        }
    }

    HoverHandler {
        id: hover
    }

    // Started from the handler rather than bound to it: an automatic drag
    // runs its own event loop, in which the handler lets go, and a binding
    // would be re-entered while it is being set. Its settings are made there
    // too, so a row that is never dragged is built without them.
    DragHandler {
        id: drag
        target: null
        onActiveChanged: {
            if (!active)
                return
            row.Drag.dragType = Drag.Automatic
            row.Drag.supportedActions = Qt.MoveAction | Qt.CopyAction
            row.Drag.mimeData = { "text/plain": row.sessionID }
            row.Drag.active = true
        }
    }

    TapHandler {
        acceptedButtons: Qt.LeftButton | Qt.RightButton
        // A right click opens the row's menu and leaves the selection be.
        onTapped: (eventPoint, button) => {
            if (button === Qt.RightButton)
                row.menuAsked()
            else
                row.chosen()
        }
        onDoubleTapped: (eventPoint, button) => {
            if (button === Qt.LeftButton)
                row.opened()
        }
    }
}
