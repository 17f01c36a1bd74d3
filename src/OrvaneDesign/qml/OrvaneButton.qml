import QtQuick
import QtQuick.Templates as T
import OrvaneDesign

// The push button of the shared controls; `prominent` fills it with the
// accent colour for a view's main action (`record` with the record colour,
// for the action that starts a recording). `destructive` is the answer that
// confirms a deletion, discard or sign-out (in an alert or a question),
// filled with the danger colour; `destructiveCommand` is the command that
// starts one from a toolbar or a panel, outlined and worded in the danger
// colour. `foreground` is the label's colour, for an icon drawn beside it.
T.Button {
    id: control

    property bool prominent: false
    property bool destructive: false
    property bool destructiveCommand: false
    property bool record: false
    readonly property color foreground: style.textColor

    implicitWidth: Math.max(implicitBackgroundWidth, implicitContentWidth + leftPadding + rightPadding)
    implicitHeight: Math.max(implicitBackgroundHeight, implicitContentHeight + topPadding + bottomPadding)
    leftPadding: OrvaneSpacing.medium
    rightPadding: OrvaneSpacing.medium
    topPadding: OrvaneSpacing.xSmall + 1
    bottomPadding: OrvaneSpacing.xSmall + 1
    font: control.prominent ? OrvaneFont.weighted(OrvaneFont.body, Font.Medium) : OrvaneFont.body
    focusPolicy: Qt.StrongFocus
    Accessible.name: control.text
    // Qt 6.4's button template lists a press action for screen readers but
    // does nothing when it is done.
    Accessible.onPressAction: if (control.enabled) control.clicked()
    // The template presses only on Space here; Return and Enter press a
    // focused button too, as they do everywhere else on the desktop.
    Keys.onReturnPressed: if (control.enabled && control.visible) control.clicked()
    Keys.onEnterPressed: if (control.enabled && control.visible) control.clicked()
    // Before a window's own Return shortcut (the setup window's "next").
    Keys.onShortcutOverride: event => event.accepted = control.enabled && control.visible
                                                     && (event.key === Qt.Key_Return || event.key === Qt.Key_Enter)

    ButtonStyle {
        id: style
        prominent: control.prominent
        destructive: control.destructive
        destructiveCommand: control.destructiveCommand
        record: control.record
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
            border.color: OrvaneColor.accent
            visible: control.visualFocus
        }
    }
}
