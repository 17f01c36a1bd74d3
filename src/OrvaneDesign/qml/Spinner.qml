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

    }

    // One dot's step at a time, eight steps a second: a continuous rotation
    // asks for a frame as often as the platform allows, which with software
    // rendering keeps a core busy for as long as the wait lasts.
    Timer {
        interval: 125
        repeat: true
        running: root.visible && root.Window.window !== null && root.Window.window.visible
        onTriggered: wheel.rotation = (wheel.rotation + 45) % 360
    }
}
