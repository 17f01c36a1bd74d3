import QtQuick
import OrvaneDesign

// The recording's realtime connection: green "Socket" when connected,
// orange "Offline" when not.
Rectangle {
    id: root

    property bool connected: false
    readonly property color dot: root.connected ? OrvaneColor.systemGreen : OrvaneColor.systemOrange

    implicitWidth: row.implicitWidth + 2 * OrvaneSpacing.xSmallPlus
    implicitHeight: row.implicitHeight + 2 * OrvaneSpacing.xxSmall
    radius: height / 2
    color: OrvaneColor.withOpacity(root.dot, 0.12)
    Accessible.role: Accessible.StaticText
    Accessible.name: label.text

    Row {
        id: row
        anchors.centerIn: parent
        spacing: OrvaneSpacing.xSmall
        Rectangle { width: 6; height: 6; radius: width / 2; color: root.dot; anchors.verticalCenter: parent.verticalCenter }
        Text {
            id: label
            text: root.connected ? qsTr("Socket") : qsTr("Offline")
            font: OrvaneFont.caption2
            color: OrvaneColor.textSecondary
        }
    }
}
