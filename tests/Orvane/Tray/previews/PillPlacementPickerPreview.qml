import QtQuick
import QtQuick.Layouts
import OrvaneDesign
import Orvane.Tray

// The picker over the preview of its choice, as the onboarding's
// preferences step places them.
Rectangle {
    id: root

    required property PillPlacementSettings settings

    color: OrvaneColor.background
    implicitWidth: 420
    implicitHeight: column.implicitHeight + 32

    ColumnLayout {
        id: column
        x: 16
        y: 16
        width: root.width - 32
        spacing: 12
        PillPlacementPicker {
            Layout.fillWidth: true
            settings: root.settings
        }
        PillPlacementPreview {
            Layout.fillWidth: true
            placement: root.settings.placement
        }
    }
}
