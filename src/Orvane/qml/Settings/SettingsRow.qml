import QtQuick
import QtQuick.Layouts
import OrvaneDesign

// A labelled row of a settings form: the label at the leading edge, the
// value or the controls at the trailing edge.
RowLayout {
    id: root

    property string label: ""
    default property alias value: trailing.data

    Layout.fillWidth: true
    spacing: OrvaneSpacing.small

    Text {
        visible: root.label !== ""
        text: root.label
        font: OrvaneFont.body
        color: root.enabled ? OrvaneColor.textPrimary : OrvaneColor.textTertiary
        Layout.alignment: Qt.AlignVCenter
    }

    RowLayout {
        id: trailing
        Layout.fillWidth: true
        Layout.alignment: Qt.AlignVCenter
        spacing: OrvaneSpacing.small
    }
}
