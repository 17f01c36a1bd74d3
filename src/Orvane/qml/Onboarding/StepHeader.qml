import QtQuick
import QtQuick.Layouts
import OrvaneDesign

// The six steps in a row: done ones with a check mark, the current one
// outlined, later ones muted, joined by connectors up to the current one.
// While the window takes no input, the accent marks turn muted as the
// shared buttons do.
RowLayout {
    id: root

    required property var steps
    readonly property color mark: root.enabled ? OrvaneColor.accent : disabledLook.borderColor
    readonly property color onMark: root.enabled ? OrvaneColor.onAccent : disabledLook.textColor

    ButtonStyle {
        id: disabledLook
        enabled: false
    }

    objectName: "stepHeader"
    spacing: 0

    Repeater {
        model: root.steps

        RowLayout {
            id: entry
            required property var modelData
            required property int index

            // The first step has no connector before it; the others share
            // the free width equally.
            Layout.fillWidth: entry.index > 0
            Layout.alignment: Qt.AlignTop
            spacing: 0

            Rectangle {
                visible: entry.index > 0
                Layout.fillWidth: true
                Layout.preferredHeight: 2
                Layout.alignment: Qt.AlignTop
                Layout.topMargin: 14
                color: entry.modelData.connectorReached ? root.mark : OrvaneColor.quaternaryLabel
            }

            ColumnLayout {
                spacing: OrvaneSpacing.xSmall
                Layout.alignment: Qt.AlignTop
                Layout.preferredWidth: 72

                Rectangle {
                    objectName: "stepBadge" + entry.index
                    Accessible.role: Accessible.StaticText
                    Accessible.name: entry.modelData.spoken
                    Layout.alignment: Qt.AlignHCenter
                    width: 28
                    height: 28
                    radius: width / 2
                    color: entry.modelData.state === "done" ? root.mark
                         : entry.modelData.state === "current" ? "transparent" : OrvaneColor.quaternaryLabel
                    border.width: entry.modelData.state === "current" ? 2 : 0
                    border.color: root.mark

                    OrvaneIcon {
                        anchors.centerIn: parent
                        visible: entry.modelData.state === "done"
                        name: "checkmark"
                        color: root.onMark
                        width: 14
                        height: 14
                    }
                    Text {
                        anchors.centerIn: parent
                        visible: entry.modelData.state !== "done"
                        text: entry.modelData.number
                        font: OrvaneFont.weighted(OrvaneFont.caption, entry.modelData.state === "current" ? Font.Bold : Font.Normal)
                        color: entry.modelData.state === "current" ? OrvaneColor.textPrimary : OrvaneColor.textSecondary
                    }
                }

                Text {
                    objectName: "stepTitle" + entry.index
                    Layout.alignment: Qt.AlignHCenter
                    text: entry.modelData.title
                    font: OrvaneFont.weighted(OrvaneFont.caption2, entry.modelData.state === "current" ? Font.DemiBold : Font.Normal)
                    color: entry.modelData.state === "current" ? OrvaneColor.textPrimary : OrvaneColor.textSecondary
                }
            }
        }
    }
}
