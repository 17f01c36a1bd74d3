import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import OrvaneDesign
import Orvane.Settings

// "Generelt": appearance, start at login, the note-ready notification, the
// sidebar counts, and the updates with a new run of the introduction.
ColumnLayout {
    id: root

    required property GeneralSettingsModel general

    spacing: OrvaneSpacing.large

    SettingsSection {
        SettingsRow {
            label: qsTr("Utseende")
            Item { Layout.fillWidth: true }
            OrvaneComboBox {
                objectName: "appearancePicker"
                model: root.general.appearanceOptions
                currentIndex: root.general.appearanceIndex
                onActivated: index => root.general.appearanceIndex = index
                Accessible.name: qsTr("Utseende")
            }
        }
        SettingsHelp { text: qsTr("«System» følger skrivebordets innstilling for lyst/mørkt.") }

        SettingsSwitch {
            objectName: "launchAtLogin"
            title: root.general.launchAtLoginTitle
            checked: root.general.launchAtLogin.isEnabled
            onToggled: on => root.general.launchAtLogin.setEnabled(on)
        }
        SettingsHelp { text: root.general.launchAtLoginHelp }

        SettingsSwitch {
            objectName: "notifyOnNoteReady"
            title: qsTr("Varsle når et notat er ferdig")
            checked: root.general.notifyOnNoteReady
            onToggled: on => root.general.notifyOnNoteReady = on
        }
        SettingsHelp {
            text: qsTr("Du får beskjed når et notat er ferdig generert. Er auto-lagring på, sier varselet også at det er lagret — og et klikk åpner fila.")
        }

        SettingsSwitch {
            objectName: "sidebarCounts"
            title: qsTr("Vis antall notater i sidefeltet")
            checked: root.general.sidebarCounts.showCounts
            onToggled: on => root.general.sidebarCounts.showCounts = on
        }
        SettingsHelp {
            text: qsTr("Viser antall ferdige notater på mapper og «Notater» i sidefeltet. «Krever deg» viser alltid sitt eget antall.")
        }
    }

    SettingsSection {
        header: qsTr("Oppdateringer")

        SettingsRow {
            label: qsTr("Versjon")
            Item { Layout.fillWidth: true }
            Text {
                objectName: "generalVersion"
                text: root.general.version
                font: OrvaneFont.body
                color: OrvaneColor.textSecondary
            }
        }
        SettingsRow {
            label: qsTr("Kanal")
            Item { Layout.fillWidth: true }
            OrvaneComboBox {
                objectName: "channelPicker"
                model: root.general.channelOptions
                currentIndex: root.general.channelIndex
                onActivated: index => root.general.channelIndex = index
                Accessible.name: qsTr("Kanal")
            }
        }
        SettingsRow {
            Item { Layout.fillWidth: true }
            OrvaneButton {
                objectName: "checkForUpdates"
                text: qsTr("Se etter oppdateringer…")
                enabled: root.general.canCheckForUpdates
                onClicked: root.general.checkForUpdates()
            }
            OrvaneButton {
                objectName: "showIntroductionAgain"
                text: qsTr("Vis introduksjonen igjen")
                onClicked: root.general.showIntroductionAgain()
            }
        }
    }
}
