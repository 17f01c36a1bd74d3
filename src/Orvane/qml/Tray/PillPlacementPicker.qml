import QtQuick
import QtQuick.Layouts
import OrvaneDesign
import Orvane.Tray

// Small screens, one per placement of the recording pill this desktop can
// honour; a click chooses one. Where the desktop does not let the
// application place the pill or keep it above other windows (Wayland), it
// offers none and says so instead.
RowLayout {
    id: root

    required property PillPlacementSettings settings

    objectName: "pillPlacementPicker"
    spacing: OrvaneSpacing.small

    Text {
        objectName: "placementUnavailable"
        visible: !root.settings.placementTakesEffect
        Layout.fillWidth: true
        text: root.settings.unavailableNote
        wrapMode: Text.Wrap
        font: OrvaneFont.caption
        color: OrvaneColor.textSecondary
        Accessible.role: Accessible.StaticText
        Accessible.name: text
    }

    Repeater {
        model: root.settings.choices
        SurfaceCard {
            required property var modelData
            objectName: "placement-" + modelData.placement
            Layout.fillWidth: true
            Layout.preferredWidth: 1
            // From the content's own width: the card's default follows where
            // its children stand, and the centred content moves with the
            // card's width, which the layout takes from this.
            implicitWidth: content.implicitWidth + 2 * OrvaneSpacing.medium
            clickable: true
            selected: root.settings.shownPlacement === modelData.placement
            accessibleName: modelData.label
            onClicked: root.settings.placement = modelData.placement

            Column {
                id: content
                anchors.horizontalCenter: parent.horizontalCenter
                spacing: OrvaneSpacing.xSmall
                MiniScreenSilhouette { placement: modelData.placement; anchors.horizontalCenter: parent.horizontalCenter }
                Text {
                    text: modelData.label
                    font: OrvaneFont.caption2
                    color: OrvaneColor.textSecondary
                    anchors.horizontalCenter: parent.horizontalCenter
                }
            }
        }
    }
}
