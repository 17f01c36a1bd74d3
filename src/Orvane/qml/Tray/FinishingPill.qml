import QtQuick
import OrvaneDesign
import Orvane.Tray

// The pill while a stopped recording is saved: a spinner and the step.
Item {
    id: root

    required property FinishingPillModel card

    objectName: "finishingPill"
    implicitWidth: row.implicitWidth + 28
    implicitHeight: 30

    Rectangle {
        anchors.fill: parent
        radius: height / 2
        color: OrvaneColor.cardFill
        border.width: 1
        border.color: OrvaneColor.cardBorder
    }
    FloatingBackground { anchors.fill: parent }
    Row {
        id: row
        anchors.centerIn: parent
        spacing: OrvaneSpacing.small
        Spinner { color: OrvaneColor.cardText; anchors.verticalCenter: parent.verticalCenter }
        Text {
            objectName: "finishingPillText"
            text: root.card.text
            font: OrvaneFont.callout
            color: OrvaneColor.cardText
            maximumLineCount: 1
            anchors.verticalCenter: parent.verticalCenter
        }
    }
}
