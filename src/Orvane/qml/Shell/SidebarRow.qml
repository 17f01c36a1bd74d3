import QtQuick
import OrvaneDesign

// One sidebar row: symbol, title and, when there is one, the count. Rows
// that take drops highlight while a drag is over them.
Item {
    id: row

    required property var shell
    required property string selectionKey
    required property string title
    required property string icon
    property string countLabel: ""
    property bool dropTarget: false

    signal contextMenuRequested(real x, real y)

    readonly property bool selected: shell.selectedKey === selectionKey
    readonly property bool highlighted: shell.dropTargetKey === selectionKey

    implicitHeight: content.implicitHeight + 8
    activeFocusOnTab: true
    Accessible.role: Accessible.ListItem
    Accessible.name: row.countLabel === "" ? row.title : row.title + ", " + row.countLabel
    Accessible.selected: row.selected
    Accessible.onPressAction: row.shell.select(row.selectionKey)
    Keys.onReturnPressed: row.shell.select(row.selectionKey)
    Keys.onEnterPressed: row.shell.select(row.selectionKey)
    Keys.onSpacePressed: row.shell.select(row.selectionKey)
    Keys.onMenuPressed: row.contextMenuRequested(row.width / 2, row.height / 2)
    Keys.onUpPressed: row.selectNeighbour(-1)
    Keys.onDownPressed: row.selectNeighbour(1)

    // The arrows move the selection, and the focus with it, to the nearest
    // shown row above or below among the rows beside this one; headers and
    // the folders' retry line are passed over, and the ends stay put.
    function selectNeighbour(step) {
        const rows = row.parent ? row.parent.children : []
        let at = -1
        for (let i = 0; i < rows.length; ++i) {
            if (rows[i] === row)
                at = i
        }
        for (let i = at + step; at >= 0 && i >= 0 && i < rows.length; i += step) {
            const next = rows[i]
            if (next.visible && typeof next.selectionKey === "string") {
                row.shell.select(next.selectionKey)
                next.forceActiveFocus(step < 0 ? Qt.BacktabFocusReason : Qt.TabFocusReason)
                return
            }
        }
    }

    Rectangle {
        anchors.fill: parent
        radius: OrvaneRadius.small
        // A drag's target shows through the selection.
        color: row.highlighted ? OrvaneColor.withOpacity(OrvaneColor.accent, 0.15)
             : row.selected ? OrvaneColor.withOpacity(OrvaneColor.accent, 0.2)
             : mouse.containsMouse ? OrvaneColor.surfaceMuted : "transparent"
        border.width: row.highlighted ? 1 : 0
        border.color: OrvaneColor.withOpacity(OrvaneColor.accent, 0.5)
    }

    FocusRing {
        objectName: "focusRing"
        visible: row.activeFocus
    }

    Row {
        id: content
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.leftMargin: OrvaneSpacing.small
        anchors.rightMargin: OrvaneSpacing.small
        anchors.verticalCenter: parent.verticalCenter
        spacing: OrvaneSpacing.small

        OrvaneIcon {
            id: symbol
            anchors.verticalCenter: parent.verticalCenter
            name: row.icon
            color: row.selected ? OrvaneColor.accent : OrvaneColor.textSecondary
            width: label.font.pixelSize + 2
            height: width
        }

        Text {
            id: label
            anchors.verticalCenter: parent.verticalCenter
            width: content.width - symbol.width - content.spacing
                   - (count.visible ? count.width + content.spacing : 0)
            text: row.title
            textFormat: Text.PlainText
            font: row.selected ? OrvaneFont.weighted(OrvaneFont.body, Font.Medium) : OrvaneFont.body
            color: OrvaneColor.textPrimary
            elide: Text.ElideRight
            maximumLineCount: 1
        }

        Text {
            id: count
            anchors.verticalCenter: parent.verticalCenter
            visible: row.countLabel !== ""
            text: row.countLabel
            font: OrvaneFont.callout
            color: OrvaneColor.textTertiary
        }
    }

    MouseArea {
        id: mouse
        anchors.fill: parent
        hoverEnabled: true
        acceptedButtons: Qt.LeftButton | Qt.RightButton
        onClicked: (event) => {
            if (event.button === Qt.RightButton)
                row.contextMenuRequested(event.x, event.y)
            else
                row.shell.select(row.selectionKey)
        }
    }

    DropArea {
        anchors.fill: parent
        enabled: row.dropTarget
        keys: ["text/plain"]
        onEntered: row.shell.dragEntered(row.selectionKey)
        onExited: row.shell.dragLeft(row.selectionKey)
        onDropped: (drop) => {
            if (row.shell.drop(row.selectionKey, drop.text)) {
                drop.accept(Qt.CopyAction)
            } else {
                drop.accepted = false
            }
        }
    }
}
