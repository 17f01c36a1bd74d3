import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import OrvaneDesign

// A switch row: the title at the leading edge, the switch at the trailing
// edge. `checked` shows the setting; `toggled(on)` asks to change it, and
// the switch then shows what the setting holds.
RowLayout {
    id: root

    property string title: ""
    property bool checked: false
    readonly property alias control: toggle
    signal toggled(bool on)

    Layout.fillWidth: true
    spacing: OrvaneSpacing.small

    Text {
        Layout.fillWidth: true
        Layout.alignment: Qt.AlignVCenter
        verticalAlignment: Text.AlignVCenter
        text: root.title
        font: OrvaneFont.body
        color: root.enabled ? OrvaneColor.textPrimary : OrvaneColor.textTertiary
        wrapMode: Text.WordWrap
    }

    OrvaneSwitch {
        id: toggle
        objectName: root.objectName + "Switch"
        checked: root.checked
        focusPolicy: Qt.StrongFocus
        Accessible.name: root.title
        onToggled: {
            root.toggled(toggle.checked)
            // The setting decides: a refused change moves the switch back.
            toggle.checked = Qt.binding(() => root.checked)
        }
    }
}
