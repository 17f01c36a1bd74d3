import QtQuick
import QtQuick.Layouts
import OrvaneDesign

// One group of a settings form: an optional header above a rounded card
// whose rows stack from the top.
ColumnLayout {
    id: root

    property string header: ""
    default property alias rows: content.data

    Layout.fillWidth: true
    spacing: OrvaneSpacing.xSmall

    Text {
        visible: root.header !== ""
        Layout.leftMargin: OrvaneSpacing.small
        text: root.header
        font: OrvaneFont.weighted(OrvaneFont.callout, Font.DemiBold)
        color: OrvaneColor.textSecondary
    }

    Rectangle {
        Layout.fillWidth: true
        implicitHeight: content.implicitHeight + 2 * OrvaneSpacing.medium
        radius: OrvaneRadius.medium
        color: OrvaneColor.surface
        border.width: 1
        border.color: OrvaneColor.border

        ColumnLayout {
            id: content
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.top: parent.top
            anchors.margins: OrvaneSpacing.medium
            spacing: OrvaneSpacing.small
        }
    }
}
