import QtQuick
import QtQuick.Layouts
import OrvaneDesign
import Orvane.Tray

// The main window's recording strip: the live recording with its controls
// (from its start on: the time leads to the recording once it runs), or the
// state the finished recording reached with the action it needs.
// The host shows it while `banner.bar` is not "hidden".
Rectangle {
    id: root

    required property RecordingBannerModel banner
    readonly property LiveRecording live: root.banner.live

    objectName: "recordingBanner"
    visible: root.banner.bar !== "hidden"
    implicitWidth: 480
    implicitHeight: root.visible ? content.implicitHeight + 2 * OrvaneSpacing.small + 1 : 0
    color: OrvaneColor.surface

    RecordingClock {
        id: clock
        objectName: "bannerClock"
        live: root.live
        // A hidden window keeps its items; only a shown one needs the time.
        running: root.banner.bar === "live" && root.visible && root.Window.window !== null && root.Window.window.visible
    }

    Rectangle {
        anchors.bottom: parent.bottom
        width: parent.width
        height: 1
        color: OrvaneColor.divider
    }

    Loader {
        id: content
        x: OrvaneSpacing.large
        y: OrvaneSpacing.small
        width: parent.width - 2 * OrvaneSpacing.large
        sourceComponent: root.banner.bar === "live" ? liveRow : (root.banner.bar === "postStop" ? postStopRow : null)
    }

    Component {
        id: liveRow
        RowLayout {
            spacing: OrvaneSpacing.small
            TrayButton {
                objectName: "goToRecording"
                borderless: true
                enabled: root.live.canGoToRecording
                help: qsTr("Gå til opptaket")
                Accessible.name: qsTr("Gå til opptaket")
                onClicked: root.live.goToRecording()
                contentItem: Row {
                    spacing: OrvaneSpacing.small
                    Rectangle {
                        objectName: "bannerDot"
                        width: 8; height: 8; radius: width / 2
                        anchors.verticalCenter: parent.verticalCenter
                        color: root.live.indicator === "paused" ? OrvaneColor.paused : OrvaneColor.systemRed
                        opacity: root.live.indicator === "paused" ? 1 : (clock.pulse ? 0.35 : 1)
                        Behavior on opacity { NumberAnimation { duration: 500; easing.type: Easing.InOutQuad } }
                    }
                    Text {
                        objectName: "bannerElapsed"
                        text: clock.elapsedText
                        font: OrvaneFont.monospaced(OrvaneFont.callout)
                        color: OrvaneColor.textPrimary
                    }
                    OrvaneIcon {
                        name: "chevron.right"
                        width: 10; height: 10
                        color: OrvaneColor.textSecondary
                        anchors.verticalCenter: parent.verticalCenter
                    }
                }
            }
            // A source of the recording gone: the sound server, the microphone.
            Row {
                objectName: "bannerCaptureWarning"
                visible: root.live.captureWarning !== ""
                Layout.fillWidth: true
                spacing: OrvaneSpacing.xSmall
                Accessible.role: Accessible.StaticText
                Accessible.name: root.live.captureWarning
                OrvaneIcon {
                    anchors.verticalCenter: parent.verticalCenter
                    width: 12; height: 12
                    name: "exclamationmark.triangle.fill"
                    color: OrvaneColor.systemOrange
                }
                Text {
                    anchors.verticalCenter: parent.verticalCenter
                    width: parent.width - 16
                    text: root.live.captureWarning
                    textFormat: Text.PlainText
                    elide: Text.ElideRight
                    font: OrvaneFont.caption
                    color: OrvaneColor.textPrimary
                }
            }
            Row {
                objectName: "bannerStorageWarning"
                visible: root.live.localQueueWarning !== ""
                Layout.fillWidth: true
                spacing: OrvaneSpacing.xSmall
                OrvaneIcon {
                    anchors.verticalCenter: parent.verticalCenter
                    width: 12; height: 12
                    name: "exclamationmark.triangle.fill"
                    color: OrvaneColor.systemOrange
                }
                Text {
                    anchors.verticalCenter: parent.verticalCenter
                    width: parent.width - 16
                    text: root.live.localQueueWarning
                    textFormat: Text.PlainText
                    elide: Text.ElideRight
                    font: OrvaneFont.caption
                    color: OrvaneColor.textPrimary
                }
            }
            Item {
                Layout.fillWidth: true
                visible: root.live.localQueueWarning === "" && root.live.captureWarning === ""
            }
            RowLayout {
                visible: root.live.phase === "finishing"
                spacing: OrvaneSpacing.small
                Text {
                    objectName: "bannerStep"
                    text: root.live.stepText
                    font: OrvaneFont.callout
                    color: OrvaneColor.textSecondary
                }
                Spinner {}
            }
            RowLayout {
                visible: root.live.phase !== "finishing"
                spacing: OrvaneSpacing.small
                TrayButton {
                    objectName: "bannerPause"
                    borderless: true
                    iconName: root.live.indicator === "paused" ? "play.fill" : "pause.fill"
                    help: root.live.indicator === "paused" ? qsTr("Fortsett opptak") : qsTr("Pause opptak")
                    onClicked: root.live.togglePause()
                }
                TrayButton {
                    objectName: "bannerPark"
                    visible: root.live.indicator === "paused"
                    borderless: true
                    text: qsTr("Fortsett senere")
                    font: OrvaneFont.caption
                    help: qsTr("Pauset opptak venter i Notater — fortsett når du vil")
                    onClicked: root.live.parkForLater()
                }
                TrayButton {
                    objectName: "bannerStop"
                    borderless: true
                    iconName: "stop.fill"
                    help: qsTr("Stopp opptak")
                    onClicked: root.live.stop()
                }
            }
        }
    }

    Component {
        id: postStopRow
        RowLayout {
            spacing: OrvaneSpacing.small
            OrvaneIcon {
                name: root.banner.postStopIcon
                color: OrvaneColor.textSecondary
                Layout.preferredWidth: 14
                Layout.preferredHeight: 14
            }
            Text {
                objectName: "postStopLabel"
                text: root.banner.postStopLabel
                font: OrvaneFont.callout
                color: OrvaneColor.textPrimary
            }
            Text {
                visible: root.live.stepLabel.length > 0
                text: root.live.stepLabel
                font: OrvaneFont.caption
                color: OrvaneColor.textSecondary
            }
            Item { Layout.fillWidth: true }
            TrayButton {
                objectName: "postStopAction"
                visible: root.banner.actionTitle.length > 0
                text: root.banner.actionTitle
                font: OrvaneFont.caption
                onClicked: root.banner.performAction()
            }
            TrayButton {
                objectName: "postStopClose"
                borderless: true
                iconName: "xmark"
                help: qsTr("Skjul")
                onClicked: root.banner.close()
            }
        }
    }
}
