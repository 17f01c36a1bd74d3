import QtQuick
import OrvaneDesign

// A card around any content. With `clickable` it is a button: it follows the
// pointer and emits clicked(); `selected` marks it with the accent colour.
Item {
    id: root

    property bool selected: false
    property alias tint: style.tint
    property bool clickable: false
    // What a screen reader says for the card; its content has no single text.
    property string accessibleName
    default property alias content: body.data

    signal clicked()

    implicitWidth: body.childrenRect.width + 2 * OrvaneSpacing.medium
    implicitHeight: body.childrenRect.height + 2 * OrvaneSpacing.medium
    activeFocusOnTab: root.clickable
    Accessible.role: root.clickable ? Accessible.Button : Accessible.Pane
    Accessible.name: root.accessibleName
    Accessible.selectable: true
    Accessible.selected: root.selected
    Accessible.onPressAction: if (root.clickable) root.clicked()
    Keys.onSpacePressed: if (root.clickable) root.clicked()
    Keys.onReturnPressed: if (root.clickable) root.clicked()
    Keys.onEnterPressed: if (root.clickable) root.clicked()

    // The rounded corners take no clicks.
    containmentMask: style

    SurfaceCardStyle {
        id: style
        selected: root.selected
        interactive: root.clickable
        hovering: hover.hovered
        size: Qt.size(root.width, root.height)
    }

    Rectangle {
        anchors.fill: parent
        radius: OrvaneRadius.medium
        color: style.fill
        border.width: style.showsBorder ? 1 : 0
        border.color: style.borderColor

        Behavior on color {
            enabled: root.clickable
            ColorAnimation { duration: 120; easing.type: Easing.OutQuad }
        }

        FocusRing {
            inset: -3
            radius: parent.radius + 3
            visible: root.activeFocus
        }
    }

    Item {
        id: body
        anchors.fill: parent
        anchors.margins: OrvaneSpacing.medium
    }

    HoverHandler {
        id: hover
        enabled: root.clickable
    }

    TapHandler {
        enabled: root.clickable
        onTapped: root.clicked()
    }
}
