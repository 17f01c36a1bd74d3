import QtQuick
import OrvaneDesign
import Orvane.Updates

// Shows its content only while the service accepts this version; otherwise
// the blocking update screen fills its place. The content is built anew
// each time the block lifts.
//
//     VersionGatedContent { app: appModel; onUpdateRequested: updater.checkForUpdates(); Page { } }
Item {
    id: root

    // The application model.
    property QtObject app
    readonly property VersionGateModel gate: gateModel
    default property Component content

    // "Oppdater" was pressed: the host starts an update check.
    signal updateRequested()

    VersionGateModel {
        id: gateModel
        app: root.app
    }

    Loader {
        objectName: "versionGatedContent"
        anchors.fill: parent
        active: !gateModel.blocked
        sourceComponent: root.content
    }

    Loader {
        anchors.fill: parent
        active: gateModel.blocked
        sourceComponent: ForceUpdateBlockingView {
            gate: gateModel
            onUpdateRequested: root.updateRequested()
        }
    }
}
