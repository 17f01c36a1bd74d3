import QtQuick
import QtQuick.Templates as T
import OrvaneDesign

// The switch of the shared controls: a rounded track with a knob that sits
// at the trailing end when on. A `text`, when set, stands after the track.
T.Switch {
    id: control

    implicitWidth: Math.max(implicitBackgroundWidth + leftInset + rightInset,
                            implicitContentWidth + leftPadding + rightPadding,
                            implicitIndicatorWidth + leftPadding + rightPadding)
    implicitHeight: Math.max(implicitBackgroundHeight + topInset + bottomInset,
                             implicitContentHeight + topPadding + bottomPadding,
                             implicitIndicatorHeight + topPadding + bottomPadding)
    padding: 3
    spacing: OrvaneSpacing.small
    focusPolicy: Qt.StrongFocus
    Accessible.name: control.text
    // A screen reader's action is the user's: without these the toolkit
    // sets `checked` behind the control's back, and what listens to
    // `toggled` (the saving) never hears of it.
    Accessible.onToggleAction: control.userToggle()
    Accessible.onPressAction: control.userToggle()

    function userToggle() {
        if (!control.enabled)
            return
        control.toggle()
        control.toggled()
    }

    SwitchStyle {
        id: style
        checked: control.checked
        enabled: control.enabled
    }

    indicator: Rectangle {
        implicitWidth: 34
        implicitHeight: 20
        x: control.text.length > 0 ? control.leftPadding
                                   : control.leftPadding + (control.availableWidth - width) / 2
        y: control.topPadding + (control.availableHeight - height) / 2
        radius: height / 2
        color: style.track

        Rectangle {
            width: parent.height - 4
            height: width
            radius: width / 2
            x: control.checked ? parent.width - width - 2 : 2
            y: 2
            color: style.knob
            Behavior on x {
                enabled: !control.down
                NumberAnimation { duration: 120 }
            }
        }

        Rectangle {
            anchors.fill: parent
            anchors.margins: -3
            radius: height / 2
            color: "transparent"
            border.width: 2
            border.color: OrvaneColor.accent
            visible: control.visualFocus
        }
    }

    contentItem: Text {
        leftPadding: control.text.length > 0 ? control.indicator.width + control.spacing : 0
        text: control.text
        font: control.font
        color: control.enabled ? OrvaneColor.textPrimary : OrvaneColor.textSecondary
        verticalAlignment: Text.AlignVCenter
        elide: Text.ElideRight
        visible: control.text.length > 0
    }
}
