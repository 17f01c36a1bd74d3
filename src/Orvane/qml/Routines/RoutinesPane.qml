import QtQuick
import OrvaneDesign
import Orvane.Routines

// The "Rutiner" section: the routine list, or the editor of one routine.
Item {
    id: root

    // The window hands the pane a model that outlives it, so that leaving
    // the section keeps a routine being edited; alone, the pane makes its
    // own.
    property RoutinesPaneModel paneModel: RoutinesPaneModel {}
    property var appModel: null
    readonly property string title: qsTr("Rutiner")
    readonly property RoutinesPaneModel pane: root.paneModel

    onAppModelChanged: if (root.appModel) root.paneModel.appModel = root.appModel
    Component.onCompleted: {
        if (root.appModel)
            root.paneModel.appModel = root.appModel
        if (visible)
            pane.appear()
    }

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
