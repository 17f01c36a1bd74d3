import QtQuick
import QtQuick.Templates as T
import OrvaneDesign

// A button of the recording surfaces: an optional icon before the text, in
// the shared buttons' looks (ButtonStyle): bordered in the control border,
// filled when prominent (`record` for the action that starts or stops a
// recording), filled with the danger colour when it confirms a discard
// (`destructive`) and outlined in it when it starts one
// (`destructiveCommand`); plain text when borderless.
T.Button {
    id: control

    property string iconName
    property bool prominent: false
    property bool record: false
    property bool borderless: false
    property bool destructive: false
    property bool destructiveCommand: false
    property bool large: false
    property string help
    // A host whose own popup opens under the pointer hides the help meanwhile.
    property bool showsHelp: true

    readonly property color foreground: control.borderless && control.enabled && !control.destructiveCommand
                                        ? OrvaneColor.textSecondary : style.textColor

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
    OrvaneToolTip {
        objectName: "trayButtonHelp"
        visible: control.showsHelp && control.help.length > 0 && control.hovered
        text: control.help
    }
    // The template presses only on Space here; Return and Enter press a
    // focused button too.
    Keys.onReturnPressed: if (control.enabled && control.visible) control.clicked()
    Keys.onEnterPressed: if (control.enabled && control.visible) control.clicked()
    // Before a window's own Return shortcut (the setup window's "next").
    Keys.onShortcutOverride: event => event.accepted = control.enabled && control.visible
                                                     && (event.key === Qt.Key_Return || event.key === Qt.Key_Enter)

    ButtonStyle {
        id: style
        prominent: control.prominent
        record: control.record
        destructive: control.destructive
        destructiveCommand: control.destructiveCommand
        enabled: control.enabled
        down: control.down
    }

    contentItem: Item {
        // From the text's own width, so a button squeezed by its row keeps
        // asking for its whole label.
        implicitWidth: (glyph.visible ? glyph.width : 0) + (caption.visible ? caption.implicitWidth : 0)
                       + (glyph.visible && caption.visible ? label.spacing : 0)
        implicitHeight: label.implicitHeight

        Row {
            id: label
            anchors.centerIn: parent
            spacing: OrvaneSpacing.xSmall
            OrvaneIcon {
                id: glyph
                visible: control.iconName.length > 0
                name: control.iconName
                color: control.foreground
                width: control.font.pixelSize + 2
                height: width
                anchors.verticalCenter: parent.verticalCenter
            }
            Text {
                id: caption
                // A row too narrow for the whole label ends it in an ellipsis.
                width: Math.min(implicitWidth, control.availableWidth - (glyph.visible ? glyph.width + label.spacing : 0))
                elide: Text.ElideRight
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
        color: control.borderless ? "transparent" : style.fill
        border.width: control.visualFocus ? 1 : (style.showsBorder ? 1 : 0)
        border.color: control.visualFocus ? OrvaneColor.accent : style.borderColor
    }
}
