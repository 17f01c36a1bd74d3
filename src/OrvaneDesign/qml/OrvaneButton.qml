import QtQuick
import QtQuick.Templates as T
import OrvaneDesign

// The push button of the shared controls; `prominent` fills it with the
// accent colour for a view's main action.
T.Button {
    id: control

    property bool prominent: false

    implicitWidth: Math.max(implicitBackgroundWidth, implicitContentWidth + leftPadding + rightPadding)
    implicitHeight: Math.max(implicitBackgroundHeight, implicitContentHeight + topPadding + bottomPadding)
    leftPadding: OrvaneSpacing.medium
    rightPadding: OrvaneSpacing.medium
    topPadding: OrvaneSpacing.xSmall + 1
    bottomPadding: OrvaneSpacing.xSmall + 1
    font: control.prominent ? OrvaneFont.weighted(OrvaneFont.body, Font.Medium) : OrvaneFont.body
    focusPolicy: Qt.StrongFocus
    Accessible.name: control.text

    contentItem: Text {
        text: control.text
        font: control.font
        color: control.prominent ? OrvaneColor.onAccent : OrvaneColor.textPrimary
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
        elide: Text.ElideRight
    }

    background: Rectangle {
        implicitHeight: 24
        radius: OrvaneRadius.small
        color: control.prominent
               ? (control.down ? Qt.darker(OrvaneColor.accent, 1.15) : OrvaneColor.accent)
               : (control.down ? OrvaneColor.surfaceMuted : OrvaneColor.surface)
        border.width: control.prominent ? 0 : 1
        border.color: OrvaneColor.border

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
