import QtQuick
import OrvaneDesign
import Orvane.Tray

// A mock screen with a live-looking pill at the chosen place; it takes no
// clicks.
Item {
    id: root

    property string placement: "top"

    objectName: "pillPlacementPreview"
    implicitWidth: 360
    implicitHeight: 150
    Accessible.role: Accessible.Graphic
    Accessible.name: qsTr("Forhåndsvisning av opptakspillen")

    PillPreviewModel {
        id: preview
        placement: root.placement
    }

    Rectangle {
        anchors.fill: parent
        radius: 14
        gradient: Gradient {
            GradientStop { position: 0; color: RecordingColors.previewTop }
            GradientStop { position: 1; color: RecordingColors.previewBottom }
        }
    }
    Rectangle {
        anchors.horizontalCenter: parent.horizontalCenter
        y: -5
        width: 96; height: 13 + 5
        radius: 5
        color: RecordingColors.previewHousing
    }
    RecordingPill {
        objectName: "previewPill"
        card: preview.pill
        interactive: false
        anchors.horizontalCenter: parent.horizontalCenter
        y: root.placement === "bottom" ? root.height - height - 14 : (root.placement === "top" ? 26 : 0)
        Behavior on y { SpringAnimation { spring: 4; damping: 0.85 } }
    }
}
