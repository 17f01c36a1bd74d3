import QtQuick
import QtQuick.Window
import OrvaneDesign

// The help of a control of the floating panel while the pointer rests on
// it. The panel's window is only as large as what it shows, so a tip drawn
// inside it would be cut off: the tip is a small window of its own, under
// the control, or over it where the screen ends below.
Window {
    id: tip

    required property Item target
    property string text
    property bool shown: false

    // The window of the panel: a view, not a declared Window.
    readonly property var host: tip.target.Window.window

    objectName: "floatingTip"
    flags: Qt.ToolTip | Qt.FramelessWindowHint | Qt.WindowDoesNotAcceptFocus
    color: "transparent"
    width: body.implicitWidth
    height: body.implicitHeight
    visible: tip.shown && tip.text.length > 0 && tip.host !== null && tip.host.visible
    x: {
        // Read again whenever the panel moves.
        const left = tip.host ? tip.host.x : 0
        return left + tip.target.mapToItem(null, tip.target.width / 2, 0).x - tip.width / 2
    }
    y: {
        const top = tip.host ? tip.host.y : 0
        const below = top + tip.target.mapToItem(null, 0, tip.target.height).y + OrvaneSpacing.xSmall
        const bottom = tip.target.Screen.virtualY + tip.target.Screen.height
        return below + tip.height <= bottom ? below
                                            : top + tip.target.mapToItem(null, 0, 0).y - tip.height - OrvaneSpacing.xSmall
    }

    Rectangle {
        id: body
        implicitWidth: label.implicitWidth + 2 * OrvaneSpacing.small
        implicitHeight: label.implicitHeight + 2 * OrvaneSpacing.xSmall
        color: OrvaneColor.surface
        border.color: OrvaneColor.border
        radius: OrvaneRadius.small
        Text {
            id: label
            objectName: "floatingTipText"
            anchors.centerIn: parent
            text: tip.text
            font: OrvaneFont.caption
            color: OrvaneColor.textPrimary
        }
    }
}
