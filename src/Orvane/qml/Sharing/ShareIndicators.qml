import QtQuick
import QtQuick.Controls
import OrvaneDesign

// A session's share icons, placed straight into the row that holds them:
// size and spacing follow that row.
Repeater {
    id: indicators

    // Of each icon: { symbol, label }.
    property var indicators: []
    property real size: OrvaneFont.caption2.pixelSize + 2
    property color color: OrvaneColor.textSecondary

    model: indicators.indicators

    OrvaneIcon {
        id: icon
        required property var modelData
        anchors.verticalCenter: parent ? parent.verticalCenter : undefined
        name: modelData.symbol
        color: indicators.color
        width: indicators.size
        height: indicators.size
        Accessible.role: Accessible.Graphic
        Accessible.name: modelData.label

        HoverHandler { id: hover }
        OrvaneToolTip {
            visible: hover.hovered
            text: modelData.label
        }
    }
}
