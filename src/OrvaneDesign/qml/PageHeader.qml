import QtQuick
import QtQuick.Layouts
import OrvaneDesign

// The header of a section's page: the title, an optional line under it, the
// section's own controls at the trailing edge, and a divider below. Every
// section opens with it, so the pages read as one application. The header is
// one height on every page and in every state: it always keeps room for the
// line under the title and for a control, so the divider never moves when a
// page loads, fails or has no subtitle.
ColumnLayout {
    id: root

    property string title
    property string subtitle
    // Controls placed inside the header go to its trailing edge.
    default property alias actions: actionRow.data
    // Where those controls stand, for a page that moves its controls out of
    // the header when its pane is too narrow for both.
    readonly property Item actionArea: actionRow

    readonly property real barHeight: Math.ceil(Math.max(titleMetrics.height + OrvaneSpacing.xxSmall + subtitleMetrics.height,
                                                          OrvaneSpacing.xxxLarge))
                                      + 2 * OrvaneSpacing.medium

    spacing: 0

    FontMetrics { id: titleMetrics; font: OrvaneFont.headline }
    FontMetrics { id: subtitleMetrics; font: OrvaneFont.caption }

    RowLayout {
        Layout.fillWidth: true
        Layout.preferredHeight: root.barHeight - 2 * OrvaneSpacing.medium
        Layout.minimumHeight: Layout.preferredHeight
        Layout.maximumHeight: Layout.preferredHeight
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
