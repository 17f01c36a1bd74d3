import QtQuick
import QtQuick.Layouts
import OrvaneDesign
import Orvane.Tray

// The dark card that offers to record a meeting, or that tells the meeting
// a recording was started for has ended.
Item {
    id: root

    required property PromptCardModel card

    // A round button of the card, for the pointer, the keyboard (Tab, Space,
    // Return) and a screen reader's press alike.
    component PromptButton: Rectangle {
        id: button
        // Shown while the pointer rests on the button.
        property string help
        signal activated()
        activeFocusOnTab: true
        Accessible.role: Accessible.Button
        Accessible.focusable: true
        Accessible.onPressAction: button.activated()
        Keys.onSpacePressed: button.activated()
        Keys.onReturnPressed: button.activated()
        Keys.onEnterPressed: button.activated()
        MouseArea { id: pointer; anchors.fill: parent; hoverEnabled: true; onClicked: button.activated() }
        FloatingTip { target: button; text: button.help; shown: pointer.containsMouse }
        FocusRing { inset: -3; radius: button.radius + 3; visible: button.activeFocus }
    }

    objectName: root.card.ended ? "meetingEndedPrompt" : "meetingPrompt"
    implicitWidth: row.implicitWidth + 28
    implicitHeight: row.implicitHeight + 20

    Rectangle {
        anchors.fill: parent
        radius: Math.min(28, height / 2)
        color: OrvaneColor.cardFill
        border.width: 1
        border.color: OrvaneColor.cardBorder
    }
    FloatingBackground { anchors.fill: parent }

    RowLayout {
        id: row
        x: 14
        anchors.verticalCenter: parent.verticalCenter
        spacing: OrvaneSpacing.medium

        // The offer's close button.
        PromptButton {
            objectName: "closePrompt"
            visible: !root.card.ended
            width: 18; height: 18; radius: width / 2
            color: OrvaneColor.closeDisc
            Accessible.name: qsTr("Lukk")
            help: qsTr("Lukk")
            onActivated: root.card.dismiss()
            OrvaneIcon { anchors.centerIn: parent; width: 10; height: 10; name: "xmark"; color: OrvaneColor.closeCross }
        }
        Rectangle {
            visible: !root.card.ended
            width: 28; height: 28; radius: width / 2
            color: OrvaneColor.systemBlue
            OrvaneMark { anchors.centerIn: parent; width: 15; height: 15; color: OrvaneColor.cardText }
        }
        Rectangle {
            visible: root.card.ended
            width: 8; height: 8; radius: width / 2
            color: OrvaneColor.cardPaused
        }

        ColumnLayout {
            spacing: OrvaneSpacing.xxSmall
            Text {
                objectName: "promptTitle"
                text: root.card.title
                font: OrvaneFont.weighted(OrvaneFont.body, Font.DemiBold)
                color: OrvaneColor.cardText
            }
            Text {
                objectName: "promptDetail"
                text: root.card.detail
                font: OrvaneFont.caption
                color: OrvaneColor.cardSecondaryText
            }
        }

        Item { Layout.minimumWidth: 8; Layout.fillWidth: true }

        Repeater {
            model: root.card.ended
                   ? [ { name: "continuePrompt", text: qsTr("Fortsett"), tip: qsTr("Behold opptaket gående"), stop: false },
                       { name: "stopPrompt", text: qsTr("Stopp"), tip: qsTr("Stopp opptaket nå"), stop: true } ]
                   : [ { name: "acceptPrompt", text: qsTr("Start opptak"), tip: "", stop: false } ]
            PromptButton {
                required property var modelData
                objectName: modelData.name
                implicitWidth: label.implicitWidth + 28
                implicitHeight: label.implicitHeight + 14
                radius: height / 2
                color: root.card.ended ? (modelData.stop ? OrvaneColor.systemRed : OrvaneColor.cardButton)
                                       : OrvaneColor.accent
                Accessible.name: modelData.text
                Accessible.description: modelData.tip
                help: modelData.tip
                onActivated: modelData.stop ? root.card.dismiss() : root.card.accept()
                Text {
                    id: label
                    anchors.centerIn: parent
                    text: modelData.text
                    font: OrvaneFont.weighted(OrvaneFont.body, Font.DemiBold)
                    color: OrvaneColor.cardText
                }
            }
        }
    }
}
