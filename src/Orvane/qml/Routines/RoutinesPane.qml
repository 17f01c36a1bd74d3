import QtQuick
import OrvaneDesign
import Orvane.Routines

// The "Rutiner" section: the routine list, or the editor of one routine.
Item {
    id: root

    property alias appModel: pane.appModel
    readonly property alias paneModel: pane
    readonly property string title: qsTr("Rutiner")

    RoutinesPaneModel { id: pane }

    Component.onCompleted: if (visible) pane.appear()
    onVisibleChanged: if (visible) pane.appear()

    Loader {
        anchors.fill: parent
        active: pane.route === RoutinesPaneModel.List && pane.list !== null
        sourceComponent: RoutineListPage {
            list: pane.list
            onCreate: pane.showCreate()
            onOpen: routineID => pane.showEdit(routineID)
        }
    }

    Loader {
        anchors.fill: parent
        active: pane.editor !== null
        sourceComponent: RoutineEditorPage {
            editor: pane.editor
        }
    }
}
