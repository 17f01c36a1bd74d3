import QtQuick
import OrvaneDesign
import Orvane.Tray

// The account menu's window: the account (while signed in to an
// organisation), the settings, the update check and quit, always in this
// order. Up and Down move between the items, Return chooses, Escape closes.
Rectangle {
    id: root

    required property TrayPanelModel panel
    readonly property int padding: OrvaneSpacing.xxSmall

    // The window has just been shown: the keyboard starts on the first item
    // that does something.
    function opened() {
        settingsItem.forceActiveFocus()
    }

    objectName: "accountMenu"
    implicitWidth: 220 + 2 * root.padding
    implicitHeight: column.implicitHeight + 2 * root.padding
    color: OrvaneColor.surface
    border.color: OrvaneColor.border
    border.width: 1
    Keys.onEscapePressed: root.panel.closeAccountMenu()

    Column {
        id: column
        x: root.padding
        y: root.padding
        width: root.width - 2 * root.padding

        AccountMenuEntry {
            objectName: "identityLine0"
            visible: root.panel.identityLines.length > 0
            text: visible ? root.panel.identityLines[0] : ""
            enabled: false
        }
        AccountMenuEntry {
            objectName: "identityLine1"
            visible: root.panel.identityLines.length > 1
            text: visible ? root.panel.identityLines[1] : ""
            enabled: false
        }
        AccountMenuDivider { visible: root.panel.identityLines.length > 0 }
        AccountMenuEntry {
            id: settingsItem
            objectName: "settingsItem"
            text: qsTr("Innstillinger…")
            KeyNavigation.down: updatesItem.enabled ? updatesItem : quitItem
            onCloseRequested: root.panel.closeAccountMenu()
            onTriggered: {
                root.panel.closeAccountMenu()
                root.panel.openSettings()
            }
        }
        AccountMenuEntry {
            id: updatesItem
            objectName: "checkForUpdates"
            text: qsTr("Se etter oppdateringer…")
            enabled: root.panel.canCheckForUpdates
            KeyNavigation.up: settingsItem
            KeyNavigation.down: quitItem
            onCloseRequested: root.panel.closeAccountMenu()
            onTriggered: {
                root.panel.closeAccountMenu()
                root.panel.checkForUpdates()
            }
        }
        AccountMenuDivider {}
        AccountMenuEntry {
            id: quitItem
            objectName: "quitItem"
            text: qsTr("Avslutt")
            KeyNavigation.up: updatesItem.enabled ? updatesItem : settingsItem
            onCloseRequested: root.panel.closeAccountMenu()
            onTriggered: {
                root.panel.closeAccountMenu()
                root.panel.quit()
            }
        }
    }
}
