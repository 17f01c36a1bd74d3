import QtQuick
import QtQuick.Templates as T
import OrvaneDesign

// The check box of the shared controls: a rounded box edged in the control
// border, filled with the accent and marked when checked. A `text`, when
// set, stands after the box.
T.CheckBox {
    id: control

    implicitWidth: Math.max(implicitBackgroundWidth + leftInset + rightInset,
                            implicitContentWidth + leftPadding + rightPadding)
    implicitHeight: Math.max(implicitBackgroundHeight + topInset + bottomInset,
                             implicitContentHeight + topPadding + bottomPadding,
                             implicitIndicatorHeight + topPadding + bottomPadding)
    padding: 3
    spacing: OrvaneSpacing.small
    font: OrvaneFont.body
    focusPolicy: Qt.StrongFocus
    Accessible.name: control.text

    CheckStyle {
        id: style
        checked: control.checked
        enabled: control.enabled
    }

    indicator: Rectangle {
        implicitWidth: 16
        implicitHeight: 16
        x: control.leftPadding
        y: control.topPadding + (control.availableHeight - height) / 2
        radius: OrvaneRadius.xSmall
        color: style.fill
        border.width: 1
        border.color: style.border

        OrvaneIcon {
            anchors.centerIn: parent
            width: 12
            height: 12
            name: "checkmark"
            color: style.mark
            visible: control.checked
        }

        Rectangle {
            anchors.fill: parent
            anchors.margins: -3
            radius: parent.radius + 3
            color: "transparent"
            border.width: 2
            border.color: OrvaneColor.accent
            visible: control.visualFocus
        }
    }

    contentItem: Text {
        leftPadding: control.indicator.width + control.spacing
        text: control.text
        font: control.font
        color: control.enabled ? OrvaneColor.textPrimary : OrvaneColor.textSecondary
        verticalAlignment: Text.AlignVCenter
        elide: Text.ElideRight
        visible: control.text.length > 0
    }
}
