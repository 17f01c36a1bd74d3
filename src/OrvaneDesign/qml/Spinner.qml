import QtQuick
import OrvaneDesign

// A small busy indicator: eight dots fading round a circle.
Item {
    id: root

    property color color: OrvaneColor.secondaryLabel
    property real size: OrvaneFont.caption.pixelSize

    implicitWidth: size
    implicitHeight: size
    Accessible.role: Accessible.Animation
    Accessible.name: qsTr("Arbeider")

    Item {
        id: wheel
        anchors.fill: parent

        Repeater {
            model: 8
            Rectangle {
                required property int index
                readonly property real dot: Math.max(1.5, root.size / 6)
                width: dot
                height: dot
                radius: dot / 2
                color: root.color
                opacity: 0.25 + 0.75 * index / 7
                x: (root.size - dot) / 2 + (root.size - dot) / 2 * Math.cos(index * Math.PI / 4)
                y: (root.size - dot) / 2 + (root.size - dot) / 2 * Math.sin(index * Math.PI / 4)
            }
        }

        RotationAnimator on rotation {
            from: 0
            to: 360
            duration: 1000
            loops: Animation.Infinite
            running: root.visible
        }
    }
}
