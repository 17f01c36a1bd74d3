import QtQuick
import QtQuick.Controls
import OrvaneDesign

// The one single-line input of the forms: the token field's frame, so that
// every field of a form reads as one kind of control.
TextField {
    id: control

    font: OrvaneFont.body
    color: OrvaneColor.textPrimary
    placeholderTextColor: OrvaneColor.tertiaryLabel
    selectionColor: OrvaneColor.withOpacity(OrvaneColor.accent, 0.35)
    selectedTextColor: OrvaneColor.textPrimary
    leftPadding: OrvaneSpacing.small
    rightPadding: OrvaneSpacing.small
    topPadding: 5
    bottomPadding: 5
    selectByMouse: true

    background: OrvaneFieldFrame {
        implicitWidth: 160
        implicitHeight: 28
        focused: control.activeFocus
        enabled: control.enabled
        hovered: control.hovered
    }
}
