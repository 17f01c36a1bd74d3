import QtQuick
import OrvaneDesign

// A status as its icon (a spinner while in progress) and its label in the
// kind's colour, with the origin after a "·" when both origin fields are set.
Row {
    id: root

    property int kind: StatusBadgeStyle.Neutral
    property string symbol
    property string label
    property string originLabel
    property string originSymbol

    spacing: OrvaneSpacing.xSmall
    Accessible.role: Accessible.StaticText
    Accessible.name: style.showsOrigin ? root.label + " · " + root.originLabel : root.label

    StatusBadgeStyle {
        id: style
        kind: root.kind
        symbol: root.symbol
        originLabel: root.originLabel
        originSymbol: root.originSymbol
    }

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
        font: OrvaneFont.caption
        color: style.color
    }

    Text {
        anchors.verticalCenter: parent.verticalCenter
        visible: style.showsOrigin
        text: "·"
        font: OrvaneFont.caption
        color: style.color
    }

    OrvaneIcon {
        anchors.verticalCenter: parent.verticalCenter
        visible: style.showsOrigin
        name: root.originSymbol
        color: style.color
        width: labelText.font.pixelSize + 2
        height: width
    }

    Text {
        anchors.verticalCenter: parent.verticalCenter
        visible: style.showsOrigin
        text: root.originLabel
        textFormat: Text.PlainText
        font: OrvaneFont.caption
        color: style.color
    }
}
