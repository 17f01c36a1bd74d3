import QtQuick
import OrvaneDesign

// The realtime socket's state: green "Socket" when connected, orange
// "Offline" when not.
Rectangle {
    id: root

    property bool connected: false
    readonly property color dot: root.connected ? OrvaneColor.systemGreen : OrvaneColor.systemOrange

    implicitWidth: row.implicitWidth + 12
    implicitHeight: row.implicitHeight + 4
    radius: height / 2
    color: OrvaneColor.withOpacity(root.dot, 0.12)

    Row {
        id: row
        anchors.centerIn: parent
        spacing: 4
        Rectangle { width: 6; height: 6; radius: 3; color: root.dot; anchors.verticalCenter: parent.verticalCenter }
        Text {
            text: root.connected ? qsTr("Socket") : qsTr("Offline")
            font: OrvaneFont.caption2
            color: OrvaneColor.textSecondary
        }
    }
}
