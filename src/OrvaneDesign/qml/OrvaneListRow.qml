import QtQuick
import QtQuick.Templates as T
import OrvaneDesign

// A row a person picks from a list: marked as the notes list marks its rows
// (the selection tinted, the row under the pointer shaded), with the focus
// ring for the keyboard. A row inside a list view is never focused itself;
// the list sets `focusMarked` on its current row while it has the focus.
T.ItemDelegate {
    id: control

    property bool selected: false
    property bool focusMarked: visualFocus

    implicitWidth: Math.max(implicitBackgroundWidth + leftInset + rightInset,
                            implicitContentWidth + leftPadding + rightPadding)
    implicitHeight: Math.max(implicitBackgroundHeight + topInset + bottomInset,
                             implicitContentHeight + topPadding + bottomPadding)
    topPadding: OrvaneSpacing.xSmall
    bottomPadding: OrvaneSpacing.xSmall
    leftPadding: OrvaneSpacing.medium
    rightPadding: OrvaneSpacing.medium
    // The tint and the focus ring stand clear of the window's edges where
    // the list runs from edge to edge.
    leftInset: OrvaneSpacing.xSmall
    rightInset: OrvaneSpacing.xSmall
    spacing: OrvaneSpacing.small
    font: OrvaneFont.body
    hoverEnabled: true

    Accessible.selectable: true
    Accessible.selected: control.selected
    Keys.onReturnPressed: control.clicked()
    Keys.onEnterPressed: control.clicked()

    background: Rectangle {
        radius: OrvaneRadius.small
        color: control.selected ? OrvaneColor.accentSoft
                                : (control.hovered || control.down ? OrvaneColor.surfaceSubtle : "transparent")

        FocusRing {
            objectName: "focusRing"
            visible: control.focusMarked
        }
    }
}
