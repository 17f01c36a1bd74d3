import QtQuick
import OrvaneDesign

// A person's initials in blue, or a group's symbol in purple.
Rectangle {
    id: avatar

    property bool isGroup: false
    property string initials

    readonly property color tint: isGroup ? OrvaneColor.systemPurple : OrvaneColor.systemBlue

    width: 22
    height: 22
    radius: width / 2
    color: Qt.rgba(tint.r, tint.g, tint.b, 0.15)

    OrvaneIcon {
        anchors.centerIn: parent
        visible: avatar.isGroup
        name: "person.2.fill"
        color: avatar.tint
        width: 11
        height: 11
    }

    Text {
        anchors.centerIn: parent
        visible: !avatar.isGroup
        text: avatar.initials
        font: OrvaneFont.weighted(OrvaneFont.caption2, Font.DemiBold)
        color: avatar.tint
    }
}
