import QtQuick
import QtQuick.Controls as C
import QtQuick.Templates as T
import OrvaneDesign

// A button of the recording surfaces: an optional icon before the text,
// bordered, filled with `tint` when prominent, plain when borderless. One
// that cannot be pressed takes the shared buttons' disabled look: muted,
// with a label that still reads.
T.Button {
    id: control

    property string iconName
    property color tint: OrvaneColor.accent
    property bool prominent: false
    property bool borderless: false
    property bool destructive: false
    property bool large: false
    property string help

    readonly property color foreground: !control.enabled ? disabledLook.textColor
                                       : control.prominent ? OrvaneColor.onAccent
                                       : (control.destructive ? OrvaneColor.systemRed
                                          : (control.borderless ? OrvaneColor.textSecondary : OrvaneColor.textPrimary))

    implicitWidth: Math.max(implicitBackgroundWidth, implicitContentWidth + leftPadding + rightPadding)
    implicitHeight: Math.max(implicitBackgroundHeight, implicitContentHeight + topPadding + bottomPadding)
    leftPadding: control.borderless ? OrvaneSpacing.xxSmall : OrvaneSpacing.medium
    rightPadding: leftPadding
    topPadding: control.borderless ? OrvaneSpacing.xxSmall : (control.large ? OrvaneSpacing.small : OrvaneSpacing.xSmall)
    bottomPadding: topPadding
    font: control.prominent ? OrvaneFont.weighted(OrvaneFont.body, Font.DemiBold) : OrvaneFont.body
    focusPolicy: Qt.StrongFocus
    Accessible.name: control.text.length > 0 ? control.text : control.help
    Accessible.description: control.help
    // Qt 6.4's button template lists a press action for screen readers but
    // does nothing when it is done.
    Accessible.onPressAction: if (control.enabled) control.clicked()
    // The template presses only on Space here; Return and Enter press a
    // focused button too.
    Keys.onReturnPressed: if (control.enabled) control.clicked()
    Keys.onEnterPressed: if (control.enabled) control.clicked()
    // Before a window's own Return shortcut (the setup window's "next").
    Keys.onShortcutOverride: event => event.accepted = control.enabled
                                                     && (event.key === Qt.Key_Return || event.key === Qt.Key_Enter)
    C.ToolTip.visible: control.help.length > 0 && control.hovered
    C.ToolTip.text: control.help
    C.ToolTip.delay: 600

    ButtonStyle {
        id: disabledLook
        enabled: false
    }

    contentItem: Item {
        implicitWidth: label.implicitWidth
        implicitHeight: label.implicitHeight

        Row {
            id: label
            anchors.centerIn: parent
            spacing: OrvaneSpacing.xSmall
            OrvaneIcon {
                visible: control.iconName.length > 0
                name: control.iconName
                color: control.foreground
                width: control.font.pixelSize + 2
                height: width
                anchors.verticalCenter: parent.verticalCenter
            }
            Text {
                visible: control.text.length > 0
                text: control.text
                font: control.font
                color: control.foreground
                anchors.verticalCenter: parent.verticalCenter
            }
        }
    }

    background: Rectangle {
        implicitHeight: control.borderless ? 0 : (control.large ? 32 : 24)
        radius: OrvaneRadius.small
        visible: !control.borderless || control.visualFocus
        color: control.borderless ? "transparent"
               : !control.enabled ? disabledLook.fill
               : control.prominent ? (control.down ? Qt.darker(control.tint, 1.15) : control.tint)
               : (control.down ? OrvaneColor.surfaceMuted : OrvaneColor.surface)
        border.width: control.prominent && control.enabled && !control.visualFocus ? 0 : 1
        border.color: control.visualFocus ? OrvaneColor.accent
                      : !control.enabled ? disabledLook.borderColor
                      : (control.destructive ? OrvaneColor.withOpacity(OrvaneColor.systemRed, 0.5) : OrvaneColor.border)
    }
}
