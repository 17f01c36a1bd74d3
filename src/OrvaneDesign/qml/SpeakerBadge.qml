import QtQuick
import OrvaneDesign

// A speaker's name after a dot in the speaker's colour, as at the head of a
// transcript turn. The colour is the palette's for `slot` unless given.
Row {
    id: root

    property string name
    property int slot: -1
    property color color: palette.color

    spacing: OrvaneSpacing.xSmall
    Accessible.role: Accessible.StaticText
    Accessible.name: root.name

    SpeakerPalette {
        id: palette
        slot: root.slot
    }

    Rectangle {
        anchors.verticalCenter: parent.verticalCenter
        width: 8
        height: 8
        radius: OrvaneRadius.xSmall
        color: root.color
    }

    Text {
        anchors.verticalCenter: parent.verticalCenter
        text: root.name
        textFormat: Text.PlainText
        font: OrvaneFont.weighted(OrvaneFont.caption, Font.DemiBold)
        color: root.color
    }
}
