import QtQuick
import QtQuick.Templates as T
import OrvaneDesign

// The push button of the shared controls; `prominent` fills it with the
// accent colour for a view's main action, `destructive` marks an action that
// deletes (the danger colour instead of the accent).
T.Button {
    id: control

    property bool prominent: false
    property bool destructive: false

    implicitWidth: Math.max(implicitBackgroundWidth, implicitContentWidth + leftPadding + rightPadding)
    implicitHeight: Math.max(implicitBackgroundHeight, implicitContentHeight + topPadding + bottomPadding)
    leftPadding: OrvaneSpacing.medium
    rightPadding: OrvaneSpacing.medium
    topPadding: OrvaneSpacing.xSmall + 1
    bottomPadding: OrvaneSpacing.xSmall + 1
    font: control.prominent ? OrvaneFont.weighted(OrvaneFont.body, Font.Medium) : OrvaneFont.body
    focusPolicy: Qt.StrongFocus
    Accessible.name: control.text

    ButtonStyle {
        id: style
        prominent: control.prominent
        destructive: control.destructive
        enabled: control.enabled
        down: control.down
    }

    contentItem: Text {
        text: control.text
        font: control.font
        color: style.textColor
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
        elide: Text.ElideRight
    }

    background: Rectangle {
        implicitHeight: 24
        radius: OrvaneRadius.small
        color: style.fill
        border.width: style.showsBorder ? 1 : 0
        border.color: style.borderColor

        Rectangle {
            anchors.fill: parent
            anchors.margins: -3
            radius: parent.radius + 3
            color: "transparent"
            border.width: 2
            border.color: OrvaneColor.withOpacity(OrvaneColor.accent, 0.5)
            visible: control.visualFocus
        }
    }
}
