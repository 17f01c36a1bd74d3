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

    TrayMenu {
        id: menu
        objectName: "identityItems"
        y: root.height

        // The account, only when ready: a menu places a repeater's items
        // after its fixed ones, so the two lines are fixed items.
        TrayMenuItem {
            objectName: "identityLine0"
            visible: root.panel.identityLines.length > 0
            height: visible ? implicitHeight : 0
            text: root.panel.identityLines.length > 0 ? root.panel.identityLines[0] : ""
            enabled: false
        }
        TrayMenuItem {
            objectName: "identityLine1"
            visible: root.panel.identityLines.length > 1
            height: visible ? implicitHeight : 0
            text: root.panel.identityLines.length > 1 ? root.panel.identityLines[1] : ""
            enabled: false
        }
        MenuSeparator {
            visible: root.panel.identityLines.length > 0
            height: visible ? implicitHeight : 0
        }
        TrayMenuItem {
            text: qsTr("Innstillinger…")
            onTriggered: root.panel.openSettings()
        }
        TrayMenuItem {
            objectName: "checkForUpdates"
            text: qsTr("Se etter oppdateringer…")
            enabled: root.panel.canCheckForUpdates
            onTriggered: root.panel.checkForUpdates()
        }
        MenuSeparator {}
        TrayMenuItem {
            objectName: "quitItem"
            text: qsTr("Avslutt")
            onTriggered: root.panel.quit()
        }
    }
}
