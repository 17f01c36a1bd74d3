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
    implicitHeight: column.implicitHeight + 2 * OrvaneSpacing.large

    ColumnLayout {
        id: column
        x: OrvaneSpacing.large
        y: OrvaneSpacing.large
        width: root.width - 2 * OrvaneSpacing.large
        spacing: OrvaneSpacing.medium
        PillPlacementPicker {
            Layout.fillWidth: true
            settings: root.settings
        }
        PillPlacementPreview {
            visible: root.settings.placementTakesEffect
            Layout.fillWidth: true
            placement: root.settings.placement
        }
    }
}
