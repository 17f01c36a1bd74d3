import QtQuick
import QtQuick.Layouts
import OrvaneDesign
import Orvane.Tray
import Orvane.Routines

// The ready phase: start a recording, the pinned routines, the last start
// error, the notice about the last recording, the microphone menu and the
// menu of the routines that are not pinned.
ColumnLayout {
    id: root

    required property TrayPanelModel panel

    objectName: "idleSection"
    spacing: OrvaneSpacing.medium

    PermissionsBanner {
        Layout.fillWidth: true
        app: root.panel.app
    }

    TrayButton {
        objectName: "startButton"
        Layout.fillWidth: true
        text: qsTr("Start opptak")
        iconName: "record.circle"
        prominent: true
        large: true
        record: true
        help: qsTr("Start opptak (Ctrl+R)")
        Accessible.name: text
        onClicked: root.panel.startRecording()
    }

    Repeater {
        model: root.panel.pinnedRoutines
        TrayButton {
            required property int index
            required property var modelData
            Layout.fillWidth: true
            text: modelData.name
            iconName: "bolt"
            large: true
            help: modelData.shortcut
            Accessible.name: modelData.name
            onClicked: root.panel.startRoutine(index)
        }
    }

    Text {
        objectName: "startError"
        Layout.fillWidth: true
        visible: root.panel.startError.length > 0
        text: root.panel.startError
        font: OrvaneFont.caption2
        color: OrvaneColor.systemOrange
        wrapMode: Text.WordWrap
    }

    RowLayout {
        objectName: "lastRecordingNotice"
        Layout.fillWidth: true
        visible: root.panel.noticeKind !== "none"
        spacing: OrvaneSpacing.xSmallPlus
        OrvaneIcon {
            name: root.panel.noticeIcon
            color: OrvaneColor.textSecondary
            Layout.preferredWidth: 14
            Layout.preferredHeight: 14
        }
        Text {
            objectName: "noticeText"
            Layout.fillWidth: true
            text: root.panel.noticeText
            font: OrvaneFont.caption
            color: OrvaneColor.textPrimary
            wrapMode: Text.WordWrap
        }
        TrayButton {
            objectName: "openNotesButton"
            visible: root.panel.noticeKind === "notes"
            text: qsTr("Åpne")
            font: OrvaneFont.caption
            help: qsTr("Åpne notatene")
            Accessible.name: qsTr("Åpne notatene")
            onClicked: root.panel.openNotesList()
        }
    }

    RowLayout {
        Layout.fillWidth: true
        spacing: OrvaneSpacing.xSmallPlus
        MicrophoneMenu { microphones: root.panel.idleMicrophones }
        RoutineMenu { appModel: root.panel.app }
        Item { Layout.fillWidth: true }
    }
}
