import QtQuick
import QtQuick.Controls
import OrvaneDesign

// A drop-down menu drawn with the design tokens, readable in both schemes.
Menu {
    id: control

    padding: OrvaneSpacing.xxSmall
    // Pushed back from the window's edges with its border whole, as in a
    // tray panel no wider than the menu's button row.
    margins: OrvaneSpacing.xSmall
    background: Rectangle {
        implicitWidth: 220
        color: OrvaneColor.surface
        border.color: OrvaneColor.border
        radius: OrvaneRadius.medium
    }
    delegate: OrvaneMenuItem {}

    // Opens under `item`, or over it when the window has no room below: a
    // menu pushed back into a short window would cover its own button.
    function openBeside(item) {
        const window = item.Window.window
        const room = window ? window.height - item.mapToItem(null, 0, item.height).y : Infinity
        control.popup(item, 0, control.implicitHeight <= room ? item.height : -control.implicitHeight)
    }
}
