import QtQuick
import OrvaneDesign
import Orvane.Tray

// The floating recording pill: the blinking dot and the time (a click shows
// the recording), what is wrong (a source gone, the disk), pause or
// resume, and stop. Dragged by its background, it moves.
Item {
    id: root

    required property RecordingPillModel card
    property bool interactive: true

    objectName: "recordingPill"
    implicitWidth: row.implicitWidth + 2 * OrvaneSpacing.smallPlus
    implicitHeight: root.card.barHeight

    Rectangle {
        anchors.fill: parent
        radius: root.card.notch ? OrvaneRadius.large : height / 2
        color: root.card.notch ? OrvaneColor.notchFill : OrvaneColor.cardFill
        border.width: root.card.notch ? 0 : 1
        border.color: OrvaneColor.cardBorder
    }
    // The notch layout's top is flat: it hangs from the screen's edge.
    Rectangle {
        visible: root.card.notch
        width: parent.width
        height: 10
        color: OrvaneColor.notchFill
    }

    FloatingBackground {
        anchors.fill: parent
        enabled: root.interactive
    }

    Row {
        id: row
        x: OrvaneSpacing.smallPlus
        anchors.verticalCenter: parent.verticalCenter
        spacing: 0

        MouseArea {
            objectName: "pillTime"
            width: timeRow.implicitWidth
            height: root.height
            enabled: root.interactive
            cursorShape: Qt.PointingHandCursor
            Accessible.role: Accessible.Button
            Accessible.name: qsTr("Gå til opptaket")
            Accessible.onPressAction: if (root.interactive) root.card.open()
            onClicked: root.card.open()

            Row {
                id: timeRow
                anchors.verticalCenter: parent.verticalCenter
                spacing: OrvaneSpacing.small
                Item {
                    width: 7 * 1.6
                    height: width
                    anchors.verticalCenter: parent.verticalCenter
                    Rectangle {
                        objectName: "pillDot"
                        anchors.centerIn: parent
                        width: 7; height: 7; radius: width / 2
                        color: root.card.dotColor === "orange" ? OrvaneColor.cardWarning
                               : root.card.dotColor === "yellow" ? OrvaneColor.cardPaused : OrvaneColor.cardRecording
                        // Eased by the model in its level's steps: an
                        // animation here would draw the pill at the screen's
                        // full rate all the time it blinks.
                        opacity: root.card.dotOpacity
                        scale: root.card.dotScale
                    }
                }
                Text {
                    objectName: "pillElapsed"
                    width: Math.max(44, implicitWidth)
                    text: root.card.elapsedText
                    font: OrvaneFont.monospaced(OrvaneFont.weighted(OrvaneFont.caption, Font.Medium))
                    color: OrvaneColor.cardText
                    anchors.verticalCenter: parent.verticalCenter
                }
            }
        }

        // What is wrong, in one place of its own: the pill floats over
        // other applications' windows, where the panel's and the main
        // window's sentences cannot be seen. The place keeps the width of
        // the longest word it may show, so the buttons after it stay where
        // the pointer left them when a word comes or goes.
        Item {
            objectName: "pillStatus"
            width: statusRow.leftPadding + 6 + statusRow.spacing
                   + root.card.statusWords.reduce((widest, word) => Math.max(widest, Math.ceil(wordMetrics.advanceWidth(word))), 0)
            height: root.height
            Accessible.role: Accessible.StaticText
            Accessible.name: root.card.statusDescription

            FontMetrics {
                id: wordMetrics
                font: OrvaneFont.caption2
            }

            Row {
                id: statusRow
                leftPadding: OrvaneSpacing.small
                spacing: OrvaneSpacing.xSmall
                anchors.verticalCenter: parent.verticalCenter

                Rectangle {
                    visible: root.card.statusWord !== ""
                    width: 6; height: 6; radius: width / 2
                    color: OrvaneColor.cardWarning
                    anchors.verticalCenter: parent.verticalCenter
                }
                Text {
                    objectName: root.card.status === RecordingPillModel.CaptureSourceGone ? "pillCaptureWarning" : ""
                    visible: root.card.statusWord !== ""
                    text: root.card.statusWord
                    // The word as the pill shows it; the place around it
                    // reads out every sentence behind it.
                    Accessible.role: Accessible.StaticText
                    Accessible.name: text
                    font: OrvaneFont.caption2
                    color: OrvaneColor.cardSecondaryText
                    anchors.verticalCenter: parent.verticalCenter
                }
                // Audio the disk cannot keep is at risk: the pill says so even
                // where nothing else of the application shows.
                OrvaneIcon {
                    objectName: "pillStorageWarning"
                    visible: root.card.status === RecordingPillModel.StorageAtRisk
                    anchors.verticalCenter: parent.verticalCenter
                    width: 12; height: 12
                    name: "exclamationmark.triangle.fill"
                    color: OrvaneColor.cardWarning
                }
            }
        }

        Item { width: root.card.gap; height: 1 }

        Row {
            spacing: OrvaneSpacing.small
            anchors.verticalCenter: parent.verticalCenter
            Repeater {
                model: [
                    { name: "pillPause", icon: root.card.pauseIcon, tip: root.card.pauseTooltip },
                    { name: "pillStop", icon: "stop.fill", tip: qsTr("Stopp opptak") }
                ]
                Rectangle {
                    id: pillButton
                    required property var modelData
                    required property int index
                    objectName: modelData.name
                    width: 18; height: 18; radius: width / 2
                    color: OrvaneColor.pillButton
                    Accessible.role: Accessible.Button
                    Accessible.name: modelData.tip
                    Accessible.onPressAction: if (root.interactive) index === 0 ? root.card.togglePause() : root.card.stop()
                    OrvaneIcon {
                        anchors.centerIn: parent
                        width: 9; height: 9
                        name: modelData.icon
                        color: OrvaneColor.cardText
                    }
                    MouseArea {
                        id: buttonArea
                        anchors.fill: parent
                        enabled: root.interactive
                        hoverEnabled: true
                        onClicked: index === 0 ? root.card.togglePause() : root.card.stop()
                    }
                    FloatingTip {
                        target: pillButton
                        text: modelData.tip
                        shown: buttonArea.containsMouse
                    }
                }
            }
        }
    }
}
