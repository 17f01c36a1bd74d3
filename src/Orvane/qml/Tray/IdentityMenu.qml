import QtQuick
import OrvaneDesign
import Orvane.Tray

// The account button of the panel's header; its menu opens in a window of
// its own beside it (AccountMenu.qml).
TrayButton {
    id: root

    required property TrayPanelModel panel

    objectName: "identityMenu"
    borderless: true
    iconName: "person.crop.circle"
    font: OrvaneFont.heading
    help: qsTr("Konto")
    onClicked: root.panel.openAccountMenu(root.mapToItem(null, 0, 0, root.width, root.height))
}
