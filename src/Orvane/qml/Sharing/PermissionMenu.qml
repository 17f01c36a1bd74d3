import QtQuick
import QtQuick.Controls
import OrvaneDesign

// The permission of one share; choosing another one changes it.
OrvaneButton {
    id: button

    property var labels: []
    property int current: 0

    signal chosen(int index)

    text: current >= 0 && current < labels.length ? labels[current] : ""
    font: OrvaneFont.caption
    Accessible.name: qsTr("Tilgang: %1").arg(text)
    onClicked: menu.popup(button, 0, button.height)

    OrvaneMenu {
        id: menu

        Instantiator {
            model: button.labels
            delegate: OrvaneMenuItem {
                required property int index
                required property string modelData
                text: modelData
                checkable: true
                checked: index === button.current
                onTriggered: button.chosen(index)
            }
            onObjectAdded: (index, object) => menu.insertItem(index, object)
            onObjectRemoved: (index, object) => menu.removeItem(object)
        }
    }
}
