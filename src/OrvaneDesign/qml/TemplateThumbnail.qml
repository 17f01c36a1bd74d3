import QtQuick
import OrvaneDesign

// A template as a small card: its symbol over a sketch of the note it writes.
// The host sets isHovering; the card then grows by 2 % and its shadow deepens.
Item {
    id: root

    property string icon
    property string category
    property string name
    property bool isHovering: false

    implicitWidth: 96
    implicitHeight: 120
    scale: root.isHovering ? 1.02 : 1.0
    Accessible.role: Accessible.Graphic
    Accessible.name: root.name

    TemplateThumbnailStyle {
        id: style
        icon: root.icon
        category: root.category
        name: root.name
    }

    // The shadow, drawn as soft rings below the card; the software renderer
    // has no blur.
    Repeater {
        model: root.isHovering ? 4 : 3

        Rectangle {
            required property int index
            readonly property real spread: index + 1
            x: -spread
            y: 1 - spread
            width: root.width + 2 * spread
            height: root.height + 2 * spread
            radius: OrvaneRadius.small + spread
            color: "transparent"
            border.width: 1
            border.color: Qt.rgba(0, 0, 0, (root.isHovering ? 0.26 : 0.18) * (1 - index / (root.isHovering ? 4 : 3)) / 2)
        }
    }

    Rectangle {
        anchors.fill: parent
        radius: OrvaneRadius.small
        color: OrvaneColor.surface

        Column {
            x: 8
            y: 8
            spacing: OrvaneSpacing.xSmall

            OrvaneIcon {
                name: style.symbol
                color: style.color
                width: OrvaneFont.caption.pixelSize + 2
                height: width
            }

            Column {
                Repeater {
                    model: style.rows

                    Item {
                        required property var modelData
                        width: childrenRect.width
                        height: modelData.gapAbove + modelData.height

                        Row {
                            y: modelData.gapAbove
                            height: modelData.height
                            spacing: OrvaneSpacing.xSmall

                            Rectangle {
                                anchors.verticalCenter: parent.verticalCenter
                                visible: modelData.hasMark
                                width: modelData.markWidth
                                height: modelData.markHeight
                                radius: modelData.markRadius
                                color: modelData.markFilled ? modelData.markColor : "transparent"
                                border.width: modelData.markFilled ? 0 : 1
                                border.color: modelData.markColor
                            }

                            Rectangle {
                                anchors.verticalCenter: parent.verticalCenter
                                width: modelData.barWidth
                                height: modelData.barHeight
                                radius: 2
                                color: modelData.barColor
                            }
                        }
                    }
                }
            }
        }
    }
}
