import QtQuick
import QtQuick.Templates as T
import OrvaneDesign

// A choice of one among a few views of the same list (filters, a page's
// halves): one outlined group whose chosen segment is filled with the
// accent colour. Each segment is a radio button to a screen reader, and the
// arrow keys move the choice, as in every radio group.
Rectangle {
    id: root

    // The segments' words, in order.
    property var labels: []
    property int current: 0
    // Each segment is named this and its label, for the tests and tools.
    property string namePrefix: "segment:"

    signal chosen(int index)

    implicitWidth: row.implicitWidth + 2 * border.width
    implicitHeight: row.implicitHeight + 2 * border.width
    radius: OrvaneRadius.small
    color: "transparent"
    border.width: 1
    border.color: OrvaneColor.controlBorder

    function step(delta) {
        const next = Math.max(0, Math.min(root.labels.length - 1, root.current + delta))
        if (next === root.current)
            return
        root.chosen(next)
        const segment = segments.itemAt(next)
        if (segment)
            segment.forceActiveFocus(Qt.TabFocusReason)
    }

    Row {
        id: row
        x: root.border.width
        y: root.border.width

        Repeater {
            id: segments
            model: root.labels

            T.AbstractButton {
                id: segment

                required property int index
                required property string modelData
                readonly property bool selected: root.current === index
                readonly property bool first: index === 0
                readonly property bool last: index === segments.count - 1

                objectName: root.namePrefix + modelData
                text: modelData
                // The focused segment's ring stands over its neighbours.
                z: visualFocus ? 1 : 0
                focusPolicy: Qt.StrongFocus
                hoverEnabled: true
                leftPadding: OrvaneSpacing.medium
                rightPadding: OrvaneSpacing.medium
                topPadding: OrvaneSpacing.xSmall
                bottomPadding: OrvaneSpacing.xSmall
                implicitWidth: implicitContentWidth + leftPadding + rightPadding
                implicitHeight: Math.max(22, implicitContentHeight + topPadding + bottomPadding)

                Accessible.role: Accessible.RadioButton
                Accessible.name: modelData
                Accessible.checkable: true
                Accessible.checked: selected
                Accessible.onPressAction: root.chosen(index)
                Keys.onReturnPressed: root.chosen(index)
                Keys.onEnterPressed: root.chosen(index)
                Keys.onLeftPressed: root.step(-1)
                Keys.onRightPressed: root.step(1)
                onClicked: root.chosen(index)

                contentItem: Text {
                    text: segment.text
                    font: segment.selected ? OrvaneFont.weighted(OrvaneFont.body, Font.Medium) : OrvaneFont.body
                    color: segment.selected ? OrvaneColor.onAccent : OrvaneColor.textPrimary
                    horizontalAlignment: Text.AlignHCenter
                    verticalAlignment: Text.AlignVCenter
                    elide: Text.ElideRight
                }

                background: Item {
                    readonly property color fill: segment.selected ? OrvaneColor.accent
                                                                   : (segment.down || segment.hovered ? OrvaneColor.surfaceSubtle
                                                                                                      : "transparent")
                    readonly property real corner: Math.max(0, root.radius - root.border.width)

                    // Round only the group's outer corners.
                    Rectangle {
                        anchors.fill: parent
                        radius: segment.first || segment.last ? parent.corner : 0
                        color: parent.fill
                    }
                    Rectangle {
                        visible: segments.count > 1 && (segment.first || segment.last)
                        x: segment.first ? parent.width - width : 0
                        width: parent.corner
                        height: parent.height
                        color: parent.fill
                    }
                    Rectangle {
                        visible: !segment.first
                        width: root.border.width
                        height: parent.height
                        color: OrvaneColor.controlBorder
                    }
                    FocusRing {
                        inset: -3
                        radius: OrvaneRadius.small + 3
                        visible: segment.visualFocus
                    }
                }
            }
        }
    }
}
