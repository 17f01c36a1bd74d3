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
        radius: OrvaneRadius.xLarge
        gradient: Gradient {
            GradientStop { position: 0; color: OrvaneColor.previewTop }
            GradientStop { position: 1; color: OrvaneColor.previewBottom }
        }
    }
    // The desktop's panel along the top of the screen; the top placement
    // hangs below it.
    Item {
        objectName: "previewPanel"
        width: parent.width
        height: 18
        clip: true
        Rectangle {
            width: parent.width
            height: parent.height + 14
            radius: OrvaneRadius.xLarge
            color: OrvaneColor.previewPanel
        }
    }
    RecordingPill {
        objectName: "previewPill"
        card: preview.pill
        interactive: false
        anchors.horizontalCenter: parent.horizontalCenter
        y: preview.shownPlacement === "bottom" ? root.height - height - 14 : 26
        Behavior on y { SpringAnimation { spring: 4; damping: 0.85 } }
    }
}
