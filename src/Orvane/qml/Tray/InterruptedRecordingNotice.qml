import QtQuick
import QtQuick.Layouts
import OrvaneDesign
import Orvane.Tray

// A recording that the last run's death interrupted, told once: continue it
// here, or end it so that the back-end makes the note.
ColumnLayout {
    id: root

    // The application model's InterruptedRecording.
    required property QtObject notice

    objectName: "interruptedRecordingNotice"
    visible: root.notice !== null && root.notice.shown
    spacing: OrvaneSpacing.xSmallPlus

    RowLayout {
        Layout.fillWidth: true
        spacing: OrvaneSpacing.xSmallPlus
        OrvaneIcon {
            name: "exclamationmark.triangle"
            color: OrvaneColor.systemOrange
            Layout.preferredWidth: 14
            Layout.preferredHeight: 14
        }
        Text {
            Layout.fillWidth: true
            text: root.notice ? root.notice.title : ""
            font: OrvaneFont.headline
            color: OrvaneColor.textPrimary
            wrapMode: Text.WordWrap
        }
    }

    Text {
        Layout.fillWidth: true
        text: root.notice ? root.notice.text : ""
        font: OrvaneFont.caption
        color: OrvaneColor.textPrimary
        wrapMode: Text.WordWrap
    }

    RowLayout {
        Layout.fillWidth: true
        spacing: OrvaneSpacing.xSmallPlus
        TrayButton {
            objectName: "resumeInterruptedButton"
            text: qsTr("Fortsett")
            iconName: "play.fill"
            prominent: true
            enabled: root.notice !== null && !root.notice.busy
            help: qsTr("Fortsett opptaket som ble avbrutt")
            Accessible.name: text
            onClicked: root.notice.resume()
        }
        TrayButton {
            objectName: "finishInterruptedButton"
            text: qsTr("Avslutt opptak")
            enabled: root.notice !== null && !root.notice.busy
            help: qsTr("Avslutt opptaket så lages notatet")
            Accessible.name: text
            onClicked: root.notice.finish()
        }
        Item { Layout.fillWidth: true }
    }

    Text {
        objectName: "interruptedRecordingError"
        Layout.fillWidth: true
        visible: root.notice !== null && root.notice.error.length > 0
        text: root.notice ? root.notice.error : ""
        font: OrvaneFont.caption2
        color: OrvaneColor.systemOrange
        wrapMode: Text.WordWrap
    }
}
