import QtQuick
import QtQuick.Layouts
import OrvaneDesign

// The header of a section's page: the title, an optional line under it, the
// section's own controls at the trailing edge, and a divider below. Every
// section opens with it, so the pages read as one application.
ColumnLayout {
    id: root

    property string title
    property string subtitle
    // Controls placed inside the header go to its trailing edge.
    default property alias actions: actionRow.data
    // Where those controls stand, for a page that moves its controls out of
    // the header when its pane is too narrow for both.
    readonly property Item actionArea: actionRow

    spacing: 0

    RowLayout {
        Layout.fillWidth: true
        Layout.margins: OrvaneSpacing.medium
        spacing: OrvaneSpacing.medium

        ColumnLayout {
            Layout.fillWidth: true
            Layout.alignment: Qt.AlignVCenter
            spacing: OrvaneSpacing.xxSmall

            Text {
                objectName: "pageTitle"
                Layout.fillWidth: true
                text: root.title
                textFormat: Text.PlainText
                font: OrvaneFont.headline
                color: OrvaneColor.textPrimary
                elide: Text.ElideRight
                Accessible.role: Accessible.Heading
                Accessible.name: root.title
            }

            Text {
                objectName: "pageSubtitle"
                Layout.fillWidth: true
                visible: text !== ""
                text: root.subtitle
                textFormat: Text.PlainText
                font: OrvaneFont.caption
                color: OrvaneColor.textSecondary
                elide: Text.ElideRight
            }
        }

        RowLayout {
            id: actionRow
            Layout.alignment: Qt.AlignVCenter
            spacing: OrvaneSpacing.small
        }
    }

    Rectangle {
        Layout.fillWidth: true
        objectName: "pageDivider"
        implicitHeight: 1
        color: OrvaneColor.divider
    }
}
