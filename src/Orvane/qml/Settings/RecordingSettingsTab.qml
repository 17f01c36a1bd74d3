import QtQuick
import QtQuick.Layouts
import OrvaneDesign
import Orvane.Tray
import Orvane.Settings

// "Opptak": meeting detection, the floating pill and where it sits, and
// echo cancellation. Every switch writes its setting at once.
ColumnLayout {
    id: root

    required property RecordingSettingsModel recording

    spacing: OrvaneSpacing.large

    SettingsSection {
        SettingsSwitch {
            objectName: "meetingDetection"
            title: qsTr("Møtedeteksjon")
            checked: root.recording.meetingDetection.enabled
            onToggled: on => root.recording.meetingDetection.enabled = on
        }
        SettingsHelp {
            text: qsTr("Foreslår opptak når Zoom, Meet, Teams eller en nettleser bruker mikrofonen. Vi observerer prosess-status, ikke lyd.")
        }
    }

    SettingsSection {
        SettingsSwitch {
            objectName: "recordingPill"
            title: qsTr("Vis flytende pille under opptak")
            checked: root.recording.pill.enabled
            onToggled: on => root.recording.pill.enabled = on
        }
        SettingsHelp {
            // Where the desktop cannot keep it above other windows
            // (Wayland), the pill shows over Orvane's own window.
            text: root.recording.placement.placementTakesEffect
                  ? qsTr("Liten boble med timer + stopp som ligger over alle vinduer. Skru av hvis du screen-sharer eller presenterer — ikonet i systemkurven blir rødt uansett.")
                  : qsTr("Liten boble med timer + stopp nederst i Orvane-vinduet. Skru av hvis du screen-sharer eller presenterer — ikonet i systemkurven blir rødt uansett.")
        }
        ColumnLayout {
            objectName: "placementRow"
            enabled: root.recording.placementEnabled
            opacity: enabled ? 1 : 0.5
            Layout.fillWidth: true
            spacing: OrvaneSpacing.xSmall
            Text {
                text: qsTr("Plassering")
                font: OrvaneFont.body
                color: OrvaneColor.textPrimary
            }
            PillPlacementPicker {
                Layout.fillWidth: true
                settings: root.recording.placement
            }
        }
        SettingsHelp {
            visible: root.recording.placement.placementTakesEffect
            text: qsTr("Hvor pillen ligger på skjermen.")
        }
    }

    SettingsSection {
        SettingsSwitch {
            objectName: "echoCancellation"
            title: qsTr("Ekkokansellering")
            checked: root.recording.echoCancellation
            onToggled: on => root.recording.echoCancellation = on
        }
        SettingsHelp {
            objectName: "echoCancellationHelp"
            text: qsTr("På som standard. Fjerner ekko når du er på høyttaler (ekkokansellering på mikrofonen); på headset gjør den lite, men skader ikke. Trer i kraft ved neste opptak.")
        }
    }
}
