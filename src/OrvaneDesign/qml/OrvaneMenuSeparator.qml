import QtQuick
import QtQuick.Controls
import OrvaneDesign

// The line between groups of an OrvaneMenu.
MenuSeparator {
    topPadding: OrvaneSpacing.xSmall
    bottomPadding: OrvaneSpacing.xSmall
    leftPadding: OrvaneSpacing.small
    rightPadding: OrvaneSpacing.small
    contentItem: Rectangle {
        implicitWidth: 200
        implicitHeight: 1
        color: OrvaneColor.divider
    }
}
