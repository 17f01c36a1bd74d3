import QtQuick
import OrvaneDesign
import Orvane.Tray

// An entry of the account menu's window: the look of every menu entry,
// highlighted under the pointer and with the keyboard focus; Return and
// Enter choose it as a click does, Escape closes the menu.
OrvaneMenuItem {
    id: control

    signal closeRequested()

    width: parent ? parent.width : implicitWidth
    // An entry that only tells (the account's lines) takes no highlight:
    // the accent fill would make it look choosable.
    highlighted: control.enabled && (control.hovered || control.activeFocus)
    Keys.onEscapePressed: control.closeRequested()
}
