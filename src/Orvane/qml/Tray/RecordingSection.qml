import QtQuick
import QtQuick.Layouts
import OrvaneDesign
import Orvane.Tray

// The panel while a recording runs: status, socket, time, the wave, the
// microphone, the warnings, pause or resume and stop, and discard behind an
// inline confirmation.
ColumnLayout {
    id: root

    required property LiveRecording live
    required property MicrophoneMenuModel microphones
    property bool showingCancelConfirm: false

    objectName: "recordingSection"
    spacing: OrvaneSpacing.medium

    RecordingClock {
        id: clock
        objectName: "recordingClock"
        live: root.live
        // A hidden window keeps its items; only a shown one needs the time.
        running: root.visible && root.Window.window !== null && root.Window.window.visible
    }

    RowLayout {
        Layout.fillWidth: true
        spacing: OrvaneSpacing.small
        Rectangle {
            objectName: "statusDot"
            width: 10; height: 10; radius: width / 2
            color: root.live.status === "recording" ? OrvaneColor.systemRed
                   : root.live.status === "paused" ? OrvaneColor.paused : OrvaneColor.secondaryLabel
        }
        Text {
            objectName: "statusText"
            text: root.live.statusLabel
            // Bound, so that a screen reader hears the word change.
            Accessible.name: text
            font: OrvaneFont.headline
            color: OrvaneColor.textPrimary
        }
        SocketStatusBadge {
            objectName: "socketBadge"
            visible: !root.live.socketConnected
        }
        Item { Layout.fillWidth: true }
        Text {
            objectName: "elapsedText"
            visible: root.live.hasStartTime
            text: clock.elapsedText
            Accessible.name: text
            font: OrvaneFont.monospaced(OrvaneFont.weighted(OrvaneFont.body, Font.Medium))
            color: OrvaneColor.textSecondary
        }
    }

    FlowWave {
        objectName: "wave"
        Layout.fillWidth: true
        Layout.preferredHeight: 64
        level: root.live.level
        paused: root.live.isPaused
        dark: OrvaneColor.scheme === OrvaneColor.Dark
        Accessible.ignored: true
    }

    MicrophoneMenu { microphones: root.microphones; visible: root.microphones !== null }

    Repeater {
        model: [
            { text: root.live.captureWarning, icon: "exclamationmark.triangle.fill" },
            { text: root.live.echoWarning, icon: "exclamationmark.triangle.fill" },
            { text: root.live.localQueueWarning, icon: "externaldrive.badge.exclamationmark" }
        ]
        RowLayout {
            required property var modelData
            Layout.fillWidth: true
            visible: modelData.text.length > 0
            spacing: OrvaneSpacing.xSmallPlus
            OrvaneIcon {
                name: modelData.icon
                color: OrvaneColor.systemOrange
                Layout.preferredWidth: 12
                Layout.preferredHeight: 12
                Layout.alignment: Qt.AlignTop
            }
            Text {
                Layout.fillWidth: true
                text: modelData.text
                font: OrvaneFont.caption2
                color: OrvaneColor.systemOrange
                wrapMode: Text.WordWrap
            }
        }
    }

    RowLayout {
        Layout.fillWidth: true
        spacing: OrvaneSpacing.small
        TrayButton {
            objectName: "pauseButton"
            Layout.fillWidth: true
            Layout.preferredWidth: 1
            text: root.live.isPaused ? qsTr("Fortsett") : qsTr("Pause")
            iconName: root.live.isPaused ? "play.circle" : "pause.circle"
            onClicked: root.live.togglePause()
        }
        TrayButton {
            objectName: "stopButton"
            Layout.fillWidth: true
            Layout.preferredWidth: 1
            text: qsTr("Stopp")
            iconName: "stop.circle"
            prominent: true
            record: true
            onClicked: root.live.stop()
        }
    }

    TrayButton {
        objectName: "discardButton"
        Layout.alignment: Qt.AlignHCenter
        Layout.topMargin: OrvaneSpacing.xxSmall
        visible: !root.showingCancelConfirm
        destructiveCommand: true
        text: qsTr("Forkaste opptak")
        iconName: "trash"
        font: OrvaneFont.caption
        onClicked: root.showingCancelConfirm = true
    }

    Rectangle {
        objectName: "discardConfirmation"
        Layout.fillWidth: true
        visible: root.showingCancelConfirm
        implicitHeight: confirm.implicitHeight + 2 * OrvaneSpacing.small
        radius: OrvaneRadius.small
        color: OrvaneColor.withOpacity(OrvaneColor.systemRed, 0.06)
        border.color: OrvaneColor.withOpacity(OrvaneColor.systemRed, 0.3)
        border.width: 1
        clip: true

        ColumnLayout {
            id: confirm
            x: OrvaneSpacing.small
            y: OrvaneSpacing.small
            width: parent.width - 2 * OrvaneSpacing.small
            spacing: OrvaneSpacing.xSmallPlus
            Text {
                text: qsTr("Forkaste dette opptaket?")
                font: OrvaneFont.weighted(OrvaneFont.caption, Font.DemiBold)
                color: OrvaneColor.textPrimary
            }
            Text {
                Layout.fillWidth: true
                text: qsTr("Opptaket og sesjonen slettes permanent. Dette kan ikke angres.")
                font: OrvaneFont.caption2
                color: OrvaneColor.textSecondary
                wrapMode: Text.WordWrap
            }
            RowLayout {
                Layout.fillWidth: true
                TrayButton {
                    objectName: "cancelDiscard"
                    Layout.fillWidth: true
                    Layout.preferredWidth: 1
                    text: qsTr("Avbryt")
                    onClicked: root.showingCancelConfirm = false
                }
                TrayButton {
                    objectName: "confirmDiscard"
                    Layout.fillWidth: true
                    Layout.preferredWidth: 1
                    text: qsTr("Forkaste")
                    destructive: true
                    onClicked: {
                        root.showingCancelConfirm = false
                        root.live.discard()
                    }
                }
            }
        }
    }
}
