import QtQuick
import QtQuick.Controls
import OrvaneDesign
import Orvane.Tray

// The microphone menu: its label names the current choice; the menu lists
// "Systemets standard" and every input, the current one marked.
TrayButton {
    id: root

    required property MicrophoneMenuModel microphones

    objectName: "microphoneMenu"
    borderless: true
    iconName: "mic"
    text: root.microphones ? root.microphones.label : ""
    font: OrvaneFont.caption
    help: qsTr("Mikrofon")
    Accessible.name: qsTr("Mikrofon: %1").arg(root.text)
    // The pointer rests on the button while its menu is open: the tooltip
    // would cover the menu's entries.
    showsHelp: !menu.visible
    onClicked: {
        root.microphones.refresh()
        menu.openBeside(root)
    }

    OrvaneMenu {
        id: menu
        objectName: "microphoneChoices"
        title: qsTr("Mikrofon")

        Repeater {
            model: root.microphones
            OrvaneMenuItem {
                required property int index
                required property string name
                required property bool selected
                objectName: "microphone-" + index
                text: name
                checkable: true
                checked: selected
                Accessible.name: name
                onTriggered: root.microphones.choose(index)
            }
        }
    }
}
