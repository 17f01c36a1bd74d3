import QtQuick
import QtQuick.Controls
import QtQml.Models
import OrvaneDesign
import Orvane.Routines

// "Flere rutiner": the routines that are not pinned; choosing one starts a
// recording with it. Shows nothing when there is none.
Item {
    id: root

    property alias appModel: menuModel.appModel
    readonly property alias menuModel: menuModel

    RoutineMenuModel { id: menuModel }

    visible: menuModel.routines !== null && menuModel.routines.count > 0
    implicitWidth: visible ? label.implicitWidth : 0
    implicitHeight: visible ? label.implicitHeight : 0

    AbstractButton {
        id: label
        objectName: "routineMenuButton"
        Accessible.name: qsTr("Flere rutiner")
        Accessible.onPressAction: if (label.enabled) label.clicked()
        focusPolicy: Qt.StrongFocus
        implicitWidth: content.implicitWidth + 8
        implicitHeight: content.implicitHeight + 6
        onClicked: menu.openBeside(label)

        contentItem: Row {
            id: content
            spacing: OrvaneSpacing.xSmall
            OrvaneIcon {
                anchors.verticalCenter: parent.verticalCenter
                name: "bolt"
                width: OrvaneFont.caption.pixelSize
                height: width
                color: OrvaneColor.textSecondary
            }
            Text {
                anchors.verticalCenter: parent.verticalCenter
                text: qsTr("Flere rutiner")
                font: OrvaneFont.caption
                color: OrvaneColor.textSecondary
            }
        }
    }

    OrvaneMenu {
        id: menu
        objectName: "routineMenu"
        title: qsTr("Flere rutiner")
    }

    Instantiator {
        model: menuModel.routines
        delegate: OrvaneMenuItem {
            required property string routineID
            required property string name
            objectName: "routine-" + routineID
            text: name
            onTriggered: menuModel.start(routineID)
        }
        onObjectAdded: (index, item) => menu.insertItem(index, item)
        onObjectRemoved: (index, item) => menu.removeItem(item)
    }
}
