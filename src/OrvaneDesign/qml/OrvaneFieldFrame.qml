import QtQuick
import OrvaneDesign

// The frame of every input field: an edge in the control border that turns
// to the accent, and thicker, while the field has the focus.
Rectangle {
    id: frame

    property bool focused: false
    property bool hovered: false

    FieldStyle {
        id: style
        focused: frame.focused
        enabled: frame.enabled
        hovered: frame.hovered
    }

    radius: OrvaneRadius.small
    color: style.fill
    border.width: style.borderWidth
    border.color: style.border
}
