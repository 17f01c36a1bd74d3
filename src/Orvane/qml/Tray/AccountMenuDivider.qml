import QtQuick
import OrvaneDesign

// The line between the account menu's groups.
Item {
    width: parent ? parent.width : 0
    implicitHeight: 1 + 2 * OrvaneSpacing.xxSmall

    Rectangle {
        anchors.verticalCenter: parent.verticalCenter
        width: parent.width
        height: 1
        color: OrvaneColor.divider
    }
}
