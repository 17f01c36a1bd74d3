import QtQuick
import OrvaneDesign
import Orvane.Compose

// The "Nytt notat" section: the new-note page, or the composer while a
// template is picked.
Item {
    id: root

    property alias appModel: sectionModel.appModel
    readonly property alias pageModel: sectionModel

    NewNotePaneModel { id: sectionModel }

    Loader {
        anchors.fill: parent
        active: sectionModel.composer === null
        sourceComponent: NewNotePane { page: sectionModel }
    }

    Loader {
        anchors.fill: parent
        active: sectionModel.composer !== null
        sourceComponent: ComposerPane { composer: sectionModel.composer }
    }
}
