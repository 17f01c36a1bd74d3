import QtQuick
import OrvaneDesign

// The one empty, error and waiting layout of the list and detail panes: the
// symbol, the title, the message and the error under it, and the actions.
// Actions are either one prominent button (ctaLabel, ctaTriggered) or the
// items placed inside.
Item {
    id: root

    property string icon
    property string title
    property string message
    property string error
    property string ctaLabel
    default property alias actions: actionRow.data

    signal ctaTriggered()

    readonly property real textWidth: Math.max(0, width - 2 * OrvaneSpacing.large)

    implicitWidth: column.implicitWidth + 2 * OrvaneSpacing.large
    implicitHeight: column.implicitHeight + 2 * OrvaneSpacing.large

    Column {
        id: column
        anchors.centerIn: parent
        spacing: OrvaneSpacing.medium

        OrvaneIcon {
            anchors.horizontalCenter: parent.horizontalCenter
            name: root.icon
            color: OrvaneColor.accent
            width: OrvaneFont.display.pixelSize * 1.25
            height: width
            visible: known
        }

        Text {
            anchors.horizontalCenter: parent.horizontalCenter
            width: Math.min(implicitWidth, root.textWidth)
            text: root.title
            textFormat: Text.PlainText
            font: OrvaneFont.heading
            color: OrvaneColor.textPrimary
            wrapMode: Text.WordWrap
            horizontalAlignment: Text.AlignHCenter
        }

        Column {
            anchors.horizontalCenter: parent.horizontalCenter
            spacing: OrvaneSpacing.xSmallPlus
            visible: root.message !== "" || root.error !== ""

            Text {
                anchors.horizontalCenter: parent.horizontalCenter
                width: Math.min(implicitWidth, root.textWidth)
                visible: root.message !== ""
                text: root.message
                textFormat: Text.PlainText
                font: OrvaneFont.body
                color: OrvaneColor.textSecondary
                wrapMode: Text.WordWrap
                horizontalAlignment: Text.AlignHCenter
            }

            Text {
                anchors.horizontalCenter: parent.horizontalCenter
                width: Math.min(implicitWidth, root.textWidth)
                visible: root.error !== ""
                text: root.error
                textFormat: Text.PlainText
                font: OrvaneFont.body
                color: OrvaneColor.systemRed
                wrapMode: Text.WordWrap
                horizontalAlignment: Text.AlignHCenter
            }
        }

        Row {
            id: actionRow
            anchors.horizontalCenter: parent.horizontalCenter
            spacing: OrvaneSpacing.small
            // The call-to-action button is always the first child.
            visible: root.ctaLabel !== "" || children.length > 1

            OrvaneButton {
                visible: root.ctaLabel !== ""
                prominent: true
                text: root.ctaLabel
                onClicked: root.ctaTriggered()
            }
        }
    }
}
