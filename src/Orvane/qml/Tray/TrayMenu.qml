import QtQuick
import QtQuick.Controls
import OrvaneDesign

// A drop-down menu drawn with the design tokens.
Menu {
    id: control

    padding: OrvaneSpacing.xxSmall
    background: Rectangle {
        implicitWidth: 220
        color: OrvaneColor.surface
        border.color: OrvaneColor.border
        radius: OrvaneRadius.medium
    }
    delegate: TrayMenuItem {}
}
