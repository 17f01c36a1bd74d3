import QtQuick
import OrvaneDesign

// A sidebar row that does something rather than choosing a page: symbol and
// title in the rows' own look, a button to the keyboard and a screen reader.
Item {
    id: row

    required property string title
    required property string icon

    signal triggered()

    implicitHeight: content.implicitHeight + 8
    activeFocusOnTab: enabled
    opacity: enabled ? 1 : 0.5
    Accessible.role: Accessible.Button
    Accessible.name: row.title
    Accessible.onPressAction: if (row.enabled) row.triggered()
    Keys.onReturnPressed: row.triggered()
    Keys.onEnterPressed: row.triggered()
    Keys.onSpacePressed: row.triggered()

    Rectangle {
        anchors.fill: parent
        radius: OrvaneRadius.small
        color: mouse.containsMouse && row.enabled ? OrvaneColor.surfaceMuted : "transparent"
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
            color: OrvaneColor.textSecondary
            width: label.font.pixelSize + 2
            height: width
        }

        Text {
            id: label
            anchors.verticalCenter: parent.verticalCenter
            width: content.width - symbol.width - content.spacing
            text: row.title
            textFormat: Text.PlainText
            font: OrvaneFont.body
            color: OrvaneColor.textPrimary
            elide: Text.ElideRight
            maximumLineCount: 1
        }
    }

    MouseArea {
        id: mouse
        anchors.fill: parent
        hoverEnabled: true
        enabled: row.enabled
        onClicked: row.triggered()
    }
}
