import QtQuick
import OrvaneDesign

// A button that shows a symbol in place of a title: the push button's frame
// and colours around the icon, so it is found like every other button. Its
// `Accessible.name` says what it does; `help`, when set, shows on hover.
OrvaneButton {
    id: control

    property string symbol
    property string help

    leftPadding: OrvaneSpacing.xSmallPlus
    rightPadding: OrvaneSpacing.xSmallPlus

    contentItem: Item {
        implicitWidth: icon.width
        implicitHeight: icon.height
        OrvaneIcon {
            id: icon
            anchors.centerIn: parent
            width: OrvaneFont.body.pixelSize + 1
            height: width
            name: control.symbol
            color: control.foreground
        }
    }

    OrvaneToolTip {
        visible: control.help.length > 0 && control.hovered
        text: control.help
    }
}
