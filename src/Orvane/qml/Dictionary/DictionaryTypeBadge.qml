import QtQuick
import OrvaneDesign
import Orvane.Dictionary

// The small coloured kind of an entry: "Ord" or "Korreksjon".
Rectangle {
    id: root

    required property string entryType
    readonly property color tint: root.entryType === "correction" ? OrvaneColor.systemOrange : OrvaneColor.accent

    implicitWidth: label.implicitWidth + 12
    implicitHeight: label.implicitHeight + 4
    radius: OrvaneRadius.small
    color: OrvaneColor.withOpacity(root.tint, 0.14)

    Text {
        id: label
        anchors.centerIn: parent
        text: DictionaryWording.typeLabel(root.entryType)
        font: OrvaneFont.weighted(OrvaneFont.caption2, Font.DemiBold)
        color: root.tint
    }
}
