import QtQuick
import QtQuick.Layouts
import OrvaneDesign
import Orvane.Onboarding

// The permissions page: the microphone and the computer's own sound, each
// with its status and, when missing, what to do about it.
Item {
    id: root

    required property PermissionsStepModel step

    objectName: "permissionsStep"

    component PermissionCard: SurfaceCard {
        id: card
        property string title
        property var badge
        property string description
        property string help
        property string action
        property string cardName
        signal actionTriggered()

        Layout.fillWidth: true
        accessibleName: card.title

        ColumnLayout {
            width: parent.width
            spacing: OrvaneSpacing.small
            RowLayout {
                Layout.fillWidth: true
                Text {
                    text: card.title
                    font: OrvaneFont.headline
                    color: OrvaneColor.textPrimary
                    Accessible.role: Accessible.Heading
                    Accessible.name: text
                }
                Item { Layout.fillWidth: true }
                StatusPill {
                    objectName: card.cardName + "Pill"
                    kind: card.badge.kind
                    symbol: card.badge.symbol
                    label: card.badge.label
                }
            }
            Text {
                Layout.fillWidth: true
                text: card.description
                Accessible.role: Accessible.StaticText
                Accessible.name: text
                wrapMode: Text.Wrap
                font: OrvaneFont.caption
                color: OrvaneColor.textSecondary
            }
            Text {
                objectName: card.cardName + "Help"
                Layout.fillWidth: true
                visible: text.length > 0
                text: card.help
                Accessible.role: Accessible.StaticText
                Accessible.name: text
                wrapMode: Text.Wrap
                font: OrvaneFont.caption
                color: OrvaneColor.textPrimary
            }
            OrvaneButton {
                objectName: card.cardName + "Action"
                visible: card.action.length > 0
                text: card.action
                onClicked: card.actionTriggered()
            }
        }
    }

    ColumnLayout {
        anchors.centerIn: parent
        width: Math.min(parent.width, 420)
        spacing: OrvaneSpacing.large

        PermissionCard {
            objectName: "microphoneCard"
            cardName: "microphone"
            title: qsTr("Mikrofon")
            badge: root.step.microphoneBadge
            description: qsTr("Mikrofonen fanger deg og rommet.")
            help: root.step.microphoneHelp
            action: root.step.microphoneAction
            onActionTriggered: root.step.microphoneActionTriggered()
        }
        PermissionCard {
            objectName: "screenCard"
            cardName: "screen"
            title: qsTr("Systemlyd")
            badge: root.step.screenBadge
            description: qsTr("Systemlyd trengs for å høre de andre i videomøter.")
            help: root.step.screenHelp
            action: root.step.screenAction
            onActionTriggered: root.step.screenActionTriggered()
        }
    }
}
