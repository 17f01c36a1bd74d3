import QtQuick
import OrvaneDesign
import Orvane.Routines

// The "Rutiner" section: the routine list, or the editor of one routine.
Item {
    id: root

    // The window hands the pane a model that outlives it, so that leaving
    // the section keeps a routine being edited; alone, the pane makes its
    // own.
    property QtObject paneModel: ownModel
    property QtObject appModel: null
    readonly property string title: qsTr("Rutiner")

    RoutinesPaneModel { id: ownModel }

    function follow() {
        if (root.appModel)
            root.paneModel.appModel = root.appModel
        if (root.visible)
            root.paneModel.appear()
    }

    onAppModelChanged: follow()
    onPaneModelChanged: follow()
    Component.onCompleted: follow()
    onVisibleChanged: if (visible) root.paneModel.appear()

    Loader {
        anchors.fill: parent
        active: root.paneModel.route === RoutinesPaneModel.List && root.paneModel.list !== null
        sourceComponent: RoutineListPage {
            list: root.paneModel.list
            onCreate: root.paneModel.showCreate()
            onOpen: routineID => root.paneModel.showEdit(routineID)
        }
    }

    Loader {
        anchors.fill: parent
        active: root.paneModel.editor !== null
        sourceComponent: RoutineEditorPage {
            editor: root.paneModel.editor
        }
    }
}
