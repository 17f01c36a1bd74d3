import QtQuick
import OrvaneDesign
import Orvane.Updates

// What stands in the place of a window's content while the service no
// longer accepts this version: why, and the one way on.
Rectangle {
    id: root

    property VersionGateModel gate

    signal updateRequested()

    objectName: "force-update-blocking-view"
    implicitWidth: 320
    implicitHeight: stack.implicitHeight + 2 * OrvaneSpacing.xxxLarge
    color: OrvaneColor.background

    Column {
        id: stack
        anchors.centerIn: parent
        width: Math.max(0, root.width - 2 * OrvaneSpacing.xxxLarge)
        spacing: OrvaneSpacing.large

        OrvaneIcon {
            anchors.horizontalCenter: parent.horizontalCenter
            width: 40
            height: 40
            name: "arrow.down.circle.fill"
            color: OrvaneColor.textSecondary
        }

        Text {
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            text: root.gate ? root.gate.title : ""
            textFormat: Text.PlainText
            font: OrvaneFont.heading
            color: OrvaneColor.textPrimary
            wrapMode: Text.WordWrap
        }

        Text {
            objectName: "forceUpdateMessage"
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            text: root.gate ? root.gate.message : ""
            textFormat: Text.PlainText
            font: OrvaneFont.body
            color: OrvaneColor.textSecondary
            wrapMode: Text.WordWrap
        }

        OrvaneButton {
            objectName: "forceUpdateButton"
            anchors.horizontalCenter: parent.horizontalCenter
            prominent: true
            topPadding: OrvaneSpacing.small
            bottomPadding: OrvaneSpacing.small
            leftPadding: OrvaneSpacing.xLarge
            rightPadding: OrvaneSpacing.xLarge
            text: root.gate ? root.gate.updateLabel : ""
            onClicked: root.updateRequested()
        }
    }
}
