import QtQuick
import OrvaneDesign

// The rounded card of every dictionary row and pack; its border turns to the
// accent colour while the pointer is over it.
Item {
    id: root

    default property alias content: body.data
    readonly property bool isHovering: hover.hovered

    implicitHeight: body.childrenRect.height + 24

    Rectangle {
        anchors.fill: parent
        radius: OrvaneRadius.medium
        color: OrvaneColor.surface
        border.width: 1
        border.color: root.isHovering ? OrvaneColor.accent : OrvaneColor.withOpacity(OrvaneColor.textPrimary, 0.08)

        Behavior on border.color {
            ColorAnimation { duration: 120; easing.type: Easing.OutQuad }
        }
    }

    Item {
        id: body
        anchors.fill: parent
        anchors.margins: OrvaneSpacing.medium
    }

    HoverHandler { id: hover }
}
