import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import OrvaneDesign
import Orvane.Tray
import Orvane.Onboarding

// The preferences page: the pill's place, meeting detection and starting
// at login, written straight to the preferences.
Item {
    id: root

    required property PreferencesStepModel step

    objectName: "preferencesStep"

    component SwitchRow: ColumnLayout {
        id: row
        property string title
        property string explanation
        // The preference's value; the switch shows it again after each
        // toggle, so a refused change turns the switch back.
        property bool value
        property alias switchEnabled: toggle.enabled
        property string switchName
        signal toggled(bool checked)

        Layout.fillWidth: true
        spacing: OrvaneSpacing.small
        RowLayout {
            Layout.fillWidth: true
            Text {
                Layout.fillWidth: true
                text: row.title
                Accessible.role: Accessible.Heading
                Accessible.name: text
                wrapMode: Text.Wrap
                font: OrvaneFont.headline
                color: OrvaneColor.textPrimary
            }
            OrvaneSwitch {
                id: toggle
                objectName: row.switchName
                Accessible.name: row.title
                checked: row.value
                onToggled: {
                    row.toggled(toggle.checked)
                    toggle.checked = Qt.binding(() => row.value)
                }
            }
        }
        Text {
            Layout.fillWidth: true
            text: row.explanation
            Accessible.role: Accessible.StaticText
            Accessible.name: text
            wrapMode: Text.Wrap
            font: OrvaneFont.caption
            color: OrvaneColor.textSecondary
        }
    }

    ColumnLayout {
        anchors.centerIn: parent
        width: Math.min(parent.width, 460)
        spacing: OrvaneSpacing.large

        Text {
            Layout.fillWidth: true
            text: root.step.introText
            Accessible.role: Accessible.StaticText
            Accessible.name: text
            wrapMode: Text.Wrap
            font: OrvaneFont.callout
            color: OrvaneColor.textSecondary
        }
        PillPlacementPreview {
            // A mock screen with the pill where the placement puts it; no
            // placement takes effect where the desktop decides (Wayland).
            visible: root.step.placement.placementTakesEffect
            Layout.fillWidth: true
            Layout.preferredHeight: implicitHeight
            placement: root.step.placement.placement
        }
        PillPlacementPicker {
            Layout.fillWidth: true
            settings: root.step.placement
        }
        SwitchRow {
            title: qsTr("Møtedeteksjon")
            switchName: "meetingDetectionSwitch"
            explanation: qsTr("Foreslår opptak når Zoom, Meet, Teams eller en nettleser bruker mikrofonen. Vi observerer prosess-status, ikke lyd.")
            value: root.step.meetingDetection
            onToggled: (checked) => root.step.meetingDetection = checked
        }
        SwitchRow {
            title: root.step.launchAtLoginTitle
            switchName: "launchAtLoginSwitch"
            explanation: qsTr("Så møtedeteksjonen alltid er klar — også etter omstart.")
            value: root.step.launchAtLogin ? root.step.launchAtLogin.isEnabled : false
            switchEnabled: root.step.launchAtLogin !== null
            onToggled: (checked) => {
                if (root.step.launchAtLogin)
                    root.step.launchAtLogin.setEnabled(checked)
            }
        }
    }
}
