import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import OrvaneDesign
import Orvane.Tray
import Orvane.SignIn
import Orvane.Updates

// The tray panel: the header of every phase over the phase's section.
Rectangle {
    id: root

    required property TrayPanelModel panel

    objectName: "trayPanel"
    implicitWidth: 320 + 2 * 14
    implicitHeight: versionGate.blocked ? blockingView.implicitHeight : column.implicitHeight + 2 * 14
    color: OrvaneColor.background
    border.color: OrvaneColor.border
    border.width: 1

    Shortcut {
        sequence: "Ctrl+R"
        enabled: root.panel.phase === "ready" && !versionGate.blocked
        onActivated: root.panel.startRecording()
    }
    Repeater {
        model: root.panel.phase === "ready" && !versionGate.blocked ? root.panel.pinnedRoutines : []
        Item {
            required property int index
            required property var modelData
            Shortcut {
                sequence: root.panel.pinnedRoutines[index] ? root.panel.pinnedRoutines[index].shortcut : ""
                onActivated: root.panel.startRoutine(index)
            }
        }
    }

    // A version the service no longer accepts sees nothing but the way to
    // update.
    VersionGateModel {
        id: versionGate
        app: root.panel.app
    }
    ForceUpdateBlockingView {
        id: blockingView
        anchors.fill: parent
        anchors.margins: 1
        visible: versionGate.blocked
        gate: versionGate
        onUpdateRequested: root.panel.checkForUpdates()
    }

    ColumnLayout {
        id: column
        visible: !versionGate.blocked
        x: 14
        y: 14
        width: 320
        spacing: OrvaneSpacing.smallPlus

        RowLayout {
            objectName: "header"
            Layout.fillWidth: true
            spacing: OrvaneSpacing.small

            OrvaneMark {
                objectName: "brandMark"
                Layout.preferredWidth: 20
                Layout.preferredHeight: 20
                color: root.panel.markTone === "recording" ? OrvaneColor.systemRed
                       : root.panel.markTone === "paused" ? OrvaneColor.paused : OrvaneColor.textPrimary
            }
            ColumnLayout {
                spacing: OrvaneSpacing.xxSmall
                RowLayout {
                    spacing: OrvaneSpacing.xSmallPlus
                    Text {
                        objectName: "productTitle"
                        text: root.panel.title
                        font: OrvaneFont.headline
                        color: OrvaneColor.textPrimary
                    }
                    OfflineIndicator {
                        objectName: "offlineIndicator"
                        visible: root.panel.offline
                    }
                }
                Text {
                    text: root.panel.version
                    font: OrvaneFont.caption2
                    color: OrvaneColor.textSecondary
                }
            }
            Item { Layout.fillWidth: true }
            TrayButton {
                objectName: "openButton"
                text: qsTr("Åpne")
                iconName: "macwindow"
                font: OrvaneFont.caption
                help: root.panel.openHelp
                onClicked: root.panel.openMainWindow()
            }
            IdentityMenu { panel: root.panel }
        }

        Rectangle {
            Layout.fillWidth: true
            implicitHeight: 1
            color: OrvaneColor.divider
        }

        Loader {
            objectName: "phaseSection"
            Layout.fillWidth: true
            sourceComponent: {
                switch (root.panel.phase) {
                case "ready": return idle
                case "startingRecording": return starting
                case "recording": return recording
                case "finishing": return finishing
                default: return signIn
                }
            }
        }
    }

    Component {
        id: idle
        IdleSection { panel: root.panel }
    }
    Component {
        id: starting
        RowLayout {
            objectName: "startingSection"
            spacing: OrvaneSpacing.small
            Spinner {}
            Text {
                objectName: "startingText"
                Layout.fillWidth: true
                text: qsTr("Starter opptak…")
                font: OrvaneFont.callout
                color: OrvaneColor.textPrimary
                wrapMode: Text.WordWrap
            }
        }
    }
    Component {
        id: recording
        RecordingSection {
            live: root.panel.live
            microphones: root.panel.liveMicrophones
        }
    }
    Component {
        id: finishing
        RowLayout {
            objectName: "finishingSection"
            spacing: OrvaneSpacing.small
            Spinner {}
            Text {
                objectName: "finishingText"
                Layout.fillWidth: true
                text: root.panel.finishingText
                font: OrvaneFont.callout
                color: OrvaneColor.textPrimary
                wrapMode: Text.WordWrap
            }
        }
    }
    Component {
        id: signIn
        // The sign-in sections of the phases before ready go here.
        Item {
            id: signInHost
            objectName: "signInHost"
            property string phase: root.panel.phase
            implicitHeight: childrenRect.height

            SignInModel {
                id: signInModel
                app: root.panel.app
            }

            Loader {
                width: signInHost.width
                sourceComponent: {
                    switch (signInHost.phase) {
                    case "signingIn": return signingInSection
                    case "noAccess": return noAccessSection
                    case "orgPicking": return orgPickerSection
                    default: return signedOutSection
                    }
                }
            }

            Component {
                id: signedOutSection
                SignedOutSection { model: signInModel }
            }
            Component {
                id: signingInSection
                SigningInSection { model: signInModel }
            }
            Component {
                id: noAccessSection
                NoAccessSection { model: signInModel }
            }
            Component {
                id: orgPickerSection
                OrgPickerSection { model: signInModel }
            }
        }
    }
}
