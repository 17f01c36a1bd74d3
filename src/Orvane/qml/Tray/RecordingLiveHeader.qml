import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import OrvaneDesign
import Orvane.Tray

// The block the note views show above a session while it is recorded. It
// has its own surface, so it reads on whichever pane and scheme it sits.
Rectangle {
    id: root

    required property LiveRecording live
    required property MicrophoneMenuModel microphones
    property bool showDiscardConfirm: false

    objectName: "recordingLiveHeader"
    color: OrvaneColor.surface
    implicitWidth: content.implicitWidth
    implicitHeight: content.implicitHeight

    ColumnLayout {
        id: content
        width: root.width
        spacing: OrvaneSpacing.smallPlus

        RecordingClock {
            id: clock
            objectName: "headerClock"
            live: root.live
            // A hidden window keeps its items; only a shown one needs the time.
            running: root.visible && root.Window.window !== null && root.Window.window.visible
        }

        RowLayout {
            Layout.fillWidth: true
            Layout.topMargin: OrvaneSpacing.smallPlus
            Layout.leftMargin: OrvaneSpacing.medium
            Layout.rightMargin: OrvaneSpacing.medium
            spacing: OrvaneSpacing.small
            Rectangle {
                width: 10; height: 10; radius: width / 2
                color: root.live.status === "recording" ? OrvaneColor.systemRed
                       : root.live.status === "paused" ? OrvaneColor.paused : OrvaneColor.secondaryLabel
            }
            Text {
                objectName: "headerStatus"
                elide: Text.ElideRight
                text: root.live.statusLabel
                font: OrvaneFont.headline
                color: OrvaneColor.textPrimary
            }
            SocketStatusBadge {
                objectName: "headerOffline"
                visible: !root.live.socketConnected
            }
            Item { Layout.fillWidth: true }
            Text {
                objectName: "headerElapsed"
                Layout.minimumWidth: implicitWidth
                text: clock.elapsedText
                font: OrvaneFont.monospaced(OrvaneFont.weighted(OrvaneFont.body, Font.Medium))
                color: OrvaneColor.textSecondary
            }
        }

        FlowWave {
            Layout.fillWidth: true
            Layout.preferredHeight: 72
            Layout.leftMargin: OrvaneSpacing.medium
            Layout.rightMargin: OrvaneSpacing.medium
            level: root.live.level
            paused: root.live.isPaused
            dark: OrvaneColor.scheme === OrvaneColor.Dark
            Accessible.ignored: true
        }

        // The commands keep their whole labels in a narrow pane: the
        // microphone and "Forkast" move to a row under them rather than
        // pushing them out of the pane, and only the microphone's name gives
        // way.
        Flow {
            id: controls
            Layout.fillWidth: true
            Layout.bottomMargin: OrvaneSpacing.xSmall
            Layout.leftMargin: OrvaneSpacing.medium
            Layout.rightMargin: OrvaneSpacing.medium
            spacing: OrvaneSpacing.smallPlus
            readonly property real besideCommands: Math.floor(width - commands.implicitWidth - spacing)
            readonly property bool wraps: besideCommands < extras.narrowest

            RowLayout {
                id: commands
                spacing: OrvaneSpacing.smallPlus
                TrayButton {
                    objectName: "headerPause"
                    text: root.live.isPaused ? qsTr("Fortsett") : qsTr("Pause")
                    iconName: root.live.isPaused ? "play.fill" : "pause.fill"
                    onClicked: root.live.togglePause()
                }
                TrayButton {
                    objectName: "headerStop"
                    text: qsTr("Stopp")
                    iconName: "stop.fill"
                    prominent: true
                    record: true
                    onClicked: root.live.stop()
                }
            }

            RowLayout {
                id: extras
                width: controls.wraps ? controls.width : controls.besideCommands
                spacing: OrvaneSpacing.smallPlus
                // Room for the microphone's symbol and the start of its name.
                readonly property real narrowest: discard.implicitWidth
                                                  + (microphone.visible ? Math.min(microphone.implicitWidth, 120) + spacing : 0)
                MicrophoneMenu {
                    id: microphone
                    Layout.fillWidth: true
                    Layout.maximumWidth: implicitWidth
                    microphones: root.microphones
                    visible: root.microphones !== null
                }
                Item { Layout.fillWidth: true; Layout.preferredWidth: 0 }
                TrayButton {
                    id: discard
                    objectName: "headerDiscard"
                    Layout.minimumWidth: implicitWidth
                    destructiveCommand: true
                    text: qsTr("Forkast")
                    iconName: "trash"
                    font: OrvaneFont.caption
                    onClicked: root.showDiscardConfirm = true
                }
            }
        }
    }

    OrvaneAlertDialog {
        objectName: "discardDialog"
        visible: root.showDiscardConfirm
        title: qsTr("Forkaste dette opptaket?")
        message: qsTr("Opptaket og sesjonen slettes permanent. Dette kan ikke angres.")
        onClosed: root.showDiscardConfirm = false

        TrayButton {
            objectName: "headerCancelDiscard"
            text: qsTr("Avbryt")
            onClicked: root.showDiscardConfirm = false
        }
        TrayButton {
            objectName: "headerConfirmDiscard"
            text: qsTr("Forkast")
            destructive: true
            onClicked: {
                root.showDiscardConfirm = false
                root.live.discard()
            }
        }
    }
}
