import QtQuick
import QtQuick.Layouts
import OrvaneDesign
import Orvane.Tray

// Three small screens, one per placement of the recording pill; a click
// chooses one. Every choice is offered, also where the screen has no
// camera housing (the notch then behaves as the top).
RowLayout {
    id: root

    required property PillPlacementSettings settings

    objectName: "pillPlacementPicker"
    spacing: 8

    Repeater {
        model: [ { placement: "notch", label: qsTr("Notch") },
                 { placement: "top", label: qsTr("Topp") },
                 { placement: "bottom", label: qsTr("Bunn") } ]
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
            selected: root.settings.placement === modelData.placement
            accessibleName: modelData.label
            onClicked: root.settings.placement = modelData.placement

            Column {
                id: content
                anchors.horizontalCenter: parent.horizontalCenter
                spacing: 4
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
