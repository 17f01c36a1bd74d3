import QtQuick
import QtQuick.Templates as T
import OrvaneDesign

// The help text shown over a control while the pointer rests on it, drawn
// like the menus so it reads in both schemes. Place it inside the control:
//   OrvaneToolTip { visible: parent.hovered; text: qsTr("…") }
T.ToolTip {
    id: control

    x: parent ? (parent.width - implicitWidth) / 2 : 0
    y: -implicitHeight - OrvaneSpacing.xSmall
    implicitWidth: Math.max(implicitBackgroundWidth + leftInset + rightInset,
                            implicitContentWidth + leftPadding + rightPadding)
    implicitHeight: Math.max(implicitBackgroundHeight + topInset + bottomInset,
                             implicitContentHeight + topPadding + bottomPadding)
    margins: OrvaneSpacing.xSmall
    leftPadding: OrvaneSpacing.small
    rightPadding: OrvaneSpacing.small
    topPadding: OrvaneSpacing.xSmall
    bottomPadding: OrvaneSpacing.xSmall
    delay: 600
    font: OrvaneFont.caption
    closePolicy: T.Popup.CloseOnEscape | T.Popup.CloseOnPressOutsideParent | T.Popup.CloseOnReleaseOutsideParent

    contentItem: Text {
        text: control.text
        font: control.font
        color: OrvaneColor.textPrimary
        wrapMode: Text.Wrap
    }

    background: Rectangle {
        color: OrvaneColor.surface
        border.color: OrvaneColor.border
        radius: OrvaneRadius.small
    }
}
