import QtQuick
import QtQuick.Layouts
import OrvaneDesign

// The first page: the mark, the name and what the application does.
ColumnLayout {
    id: root

    property string displayName
    property string text

    objectName: "welcomeStep"
    spacing: OrvaneSpacing.large

    Item { Layout.fillHeight: true }
    OrvaneMark {
        Layout.alignment: Qt.AlignHCenter
        Layout.preferredWidth: 96
        Layout.preferredHeight: 96
        color: OrvaneColor.accent
    }
    Text {
        objectName: "welcomeName"
        Layout.alignment: Qt.AlignHCenter
        text: root.displayName
        Accessible.role: Accessible.Heading
        Accessible.name: text
        font: OrvaneFont.title
        color: OrvaneColor.textPrimary
    }
    Text {
        objectName: "welcomeText"
        Layout.alignment: Qt.AlignHCenter
        Layout.maximumWidth: 360
        Layout.fillWidth: true
        text: root.text
        Accessible.role: Accessible.StaticText
        Accessible.name: text
        wrapMode: Text.Wrap
        horizontalAlignment: Text.AlignHCenter
        font: OrvaneFont.body
        color: OrvaneColor.textSecondary
    }
    Item { Layout.fillHeight: true }
}
