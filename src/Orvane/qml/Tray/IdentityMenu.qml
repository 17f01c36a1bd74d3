import QtQuick
import QtQuick.Controls
import OrvaneDesign
import Orvane.Tray

// The account menu of the panel's header: who is signed in to which
// organisation (only when ready), the settings, the update check and quit.
TrayButton {
    id: root

    required property TrayPanelModel panel

    objectName: "identityMenu"
    borderless: true
    iconName: "person.crop.circle"
    font: OrvaneFont.heading
    help: qsTr("Konto")
    onClicked: menu.open()

    Menu {
        id: menu
        objectName: "identityItems"
        y: root.height

        Repeater {
            model: root.panel.identityLines
            MenuItem {
                required property string modelData
                text: modelData
                enabled: false
            }
        }
        MenuSeparator { visible: root.panel.identityLines.length > 0 }
        MenuItem {
            text: qsTr("Innstillinger…")
            onTriggered: root.panel.openSettings()
        }
        MenuItem {
            text: qsTr("Se etter oppdateringer…")
            enabled: root.panel.canCheckForUpdates
            onTriggered: root.panel.checkForUpdates()
        }
        MenuSeparator {}
        MenuItem {
            text: qsTr("Avslutt")
            onTriggered: root.panel.quit()
        }
    }
}
