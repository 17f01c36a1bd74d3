import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import OrvaneDesign
import Orvane.Dictionary

// One entry of the dictionary: its kind, its text, the case badge and the
// switch. Hands every action to the pane.
DictionaryCard {
    id: root

    required property string entryID
    required property string entryType
    required property string original
    required property var replacement
    required property bool caseSensitive
    required property bool isEnabled

    signal toggleEnabled(bool value)
    signal edit()
    signal deleteRequested()

    readonly property bool isCorrection: root.entryType === "correction"

    Accessible.role: Accessible.Button
    Accessible.name: root.isCorrection ? root.original + " → " + (root.replacement ?? "") : root.original
    activeFocusOnTab: true
    Accessible.onPressAction: root.edit()
    Keys.onReturnPressed: root.edit()
    Keys.onSpacePressed: root.edit()

    TapHandler {
        acceptedButtons: Qt.LeftButton
        onTapped: root.edit()
    }
    TapHandler {
        acceptedButtons: Qt.RightButton
        onTapped: contextMenu.popup()
    }

    OrvaneMenu {
        id: contextMenu
        OrvaneMenuItem { text: qsTr("Rediger"); onTriggered: root.edit() }
        OrvaneMenuItem { text: qsTr("Slett"); onTriggered: root.deleteRequested() }
    }

    RowLayout {
        width: parent.width
        spacing: OrvaneSpacing.small

        DictionaryTypeBadge {
            entryType: root.entryType
        }

        Row {
            spacing: OrvaneSpacing.xSmallPlus
            clip: true
            Layout.maximumWidth: implicitWidth
            Layout.fillWidth: true

            Text {
                anchors.verticalCenter: parent.verticalCenter
                text: root.original
                textFormat: Text.PlainText
                font.family: OrvaneFont.body.family
                font.pixelSize: OrvaneFont.body.pixelSize
                font.weight: root.isCorrection ? Font.Normal : Font.Medium
                font.strikeout: root.isCorrection
                color: root.isCorrection ? OrvaneColor.textSecondary : OrvaneColor.textPrimary
            }
            OrvaneIcon {
                anchors.verticalCenter: parent.verticalCenter
                visible: root.isCorrection
                name: "arrow.right"
                color: OrvaneColor.textSecondary
                width: OrvaneFont.caption2.pixelSize
                height: width
            }
            Text {
                anchors.verticalCenter: parent.verticalCenter
                visible: root.isCorrection
                text: root.replacement ?? ""
                textFormat: Text.PlainText
                font: OrvaneFont.weighted(OrvaneFont.body, Font.Medium)
                color: OrvaneColor.textPrimary
            }
        }

        Rectangle {
            visible: root.caseSensitive
            implicitWidth: caseText.implicitWidth + 10
            implicitHeight: caseText.implicitHeight + 2
            radius: OrvaneRadius.small
            color: OrvaneColor.quaternaryLabel
            OrvaneToolTip {
                visible: caseHover.hovered
                text: qsTr("Skiller mellom store og små bokstaver")
            }
            HoverHandler { id: caseHover }

            Text {
                id: caseText
                anchors.centerIn: parent
                text: qsTr("Aa")
                font: OrvaneFont.caption2
                color: OrvaneColor.textSecondary
            }
        }

        Item {
            Layout.fillWidth: true
            Layout.minimumWidth: 8
            implicitHeight: 1
        }

        OrvaneSwitch {
            id: toggle
            objectName: "entryToggle"
            checked: root.isEnabled
            Accessible.name: DictionaryWording.enabledHelp(root.isEnabled)
            OrvaneToolTip {
                visible: parent.hovered
                text: DictionaryWording.enabledHelp(root.isEnabled)
            }
            onToggled: {
                const wanted = checked
                // The switch shows the entry as handed in until the pane brings it back changed.
                checked = Qt.binding(() => root.isEnabled)
                root.toggleEnabled(wanted)
            }
        }
    }
}
