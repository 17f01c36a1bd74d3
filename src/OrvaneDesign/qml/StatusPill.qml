import QtQuick
import OrvaneDesign

// A status as a tinted capsule: icon (or spinner) and label in the kind's
// colour on that colour at low opacity.
Rectangle {
    id: root

    property int kind: StatusBadgeStyle.Neutral
    property string symbol
    property string label

    implicitWidth: row.implicitWidth + 16
    implicitHeight: row.implicitHeight + 6
    radius: height / 2
    color: style.capsule
    Accessible.role: Accessible.StaticText
    Accessible.name: root.label

    StatusBadgeStyle {
        id: style
        kind: root.kind
        symbol: root.symbol
    }

    Row {
        id: row
        anchors.centerIn: parent
        spacing: OrvaneSpacing.xSmall

        Spinner {
            anchors.verticalCenter: parent.verticalCenter
            visible: style.showsSpinner
            color: style.color
            size: labelText.font.pixelSize
        }

        OrvaneIcon {
            anchors.verticalCenter: parent.verticalCenter
            visible: style.showsSymbol
            name: root.symbol
            color: style.color
            width: labelText.font.pixelSize + 2
            height: width
        }

        Text {
            id: labelText
            anchors.verticalCenter: parent.verticalCenter
            text: root.label
            textFormat: Text.PlainText
            font: OrvaneFont.weighted(OrvaneFont.caption, Font.Medium)
            color: style.color
        }
    }
}
