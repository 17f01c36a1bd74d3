import QtQuick
import OrvaneDesign

// Which card of a choice is the chosen one: an empty ring on every card, and
// the chosen card's ring filled with a check. One mark for every such choice.
Rectangle {
    id: root

    property bool selected: false

    implicitWidth: 16
    implicitHeight: 16
    radius: width / 2
    color: root.selected ? OrvaneColor.accent : "transparent"
    border.width: root.selected ? 0 : 1.5
    border.color: OrvaneColor.controlBorder
    Accessible.ignored: true

    OrvaneIcon {
        anchors.centerIn: parent
        width: 10
        height: 10
        visible: root.selected
        name: "checkmark"
        color: OrvaneColor.onAccent
    }
}
