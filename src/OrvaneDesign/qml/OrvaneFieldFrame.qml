import QtQuick
import OrvaneDesign

// The frame of every input field: a thin border that turns to the accent,
// and thicker, while the field has the focus.
Rectangle {
    property bool focused: false

    radius: OrvaneRadius.small
    color: enabled ? OrvaneColor.surface : OrvaneColor.surfaceMuted
    border.width: focused ? 2 : 1
    border.color: focused ? OrvaneColor.accent : OrvaneColor.border
}
