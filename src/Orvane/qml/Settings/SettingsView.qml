import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import QtQuick.Templates as T
import OrvaneDesign
import Orvane.Settings

// The settings window's content: the five tabs in a bar along the top and
// the chosen tab below it, 520 wide, at its natural height. Its implicit
// size is the window's (scrolling only where the desktop makes the window
// smaller than that).
Rectangle {
    id: root

    required property SettingsWindowModel settings
    readonly property real tabWidth: 520

    implicitWidth: Math.max(root.tabWidth + 2 * OrvaneSpacing.large, tabRow.implicitWidth + 2 * OrvaneSpacing.small)
    implicitHeight: tabBar.implicitHeight + pages.height + 2 * OrvaneSpacing.large
    color: OrvaneColor.background

    Rectangle {
        id: tabBar
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: parent.top
        implicitHeight: tabRow.implicitHeight + 2 * OrvaneSpacing.small
        height: implicitHeight
        color: OrvaneColor.surfaceSubtle

        Row {
            id: tabRow
            anchors.centerIn: parent
            spacing: OrvaneSpacing.xSmall

            Repeater {
                model: root.settings.tabs
                delegate: T.AbstractButton {
                    id: tabButton
                    required property var modelData
                    required property int index
                    readonly property bool selected: root.settings.selectedIndex === index
                    objectName: "tab-" + modelData.id
                    text: modelData.title
                    focusPolicy: Qt.StrongFocus
                    Accessible.role: Accessible.PageTab
                    Accessible.name: modelData.title
                    Accessible.onPressAction: if (tabButton.enabled) tabButton.clicked()
                    implicitWidth: Math.max(72, tabContent.implicitWidth + 2 * OrvaneSpacing.small)
                    implicitHeight: tabContent.implicitHeight + 2 * OrvaneSpacing.xSmall
                    onClicked: root.settings.selectedIndex = index

                    background: Rectangle {
                        radius: OrvaneRadius.small
                        color: tabButton.selected ? OrvaneColor.accentSoft
                                                  : (tabButton.hovered ? OrvaneColor.surfaceMuted : "transparent")
                        border.width: tabButton.visualFocus ? 2 : 0
                        border.color: OrvaneColor.withOpacity(OrvaneColor.accent, 0.5)
                    }
                    contentItem: Column {
                        id: tabContent
                        spacing: OrvaneSpacing.xxSmall
                        OrvaneIcon {
                            anchors.horizontalCenter: parent.horizontalCenter
                            name: tabButton.modelData.symbol
                            width: 20
                            height: 20
                            color: tabButton.selected ? OrvaneColor.accent : OrvaneColor.textSecondary
                        }
                        Text {
                            anchors.horizontalCenter: parent.horizontalCenter
                            text: tabButton.text
                            font: OrvaneFont.caption
                            color: tabButton.selected ? OrvaneColor.accent : OrvaneColor.textPrimary
                        }
                    }
                }
            }
        }

        Rectangle {
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.bottom: parent.bottom
            height: 1
            color: OrvaneColor.divider
        }
    }

    Flickable {
        id: scroller
        anchors.top: tabBar.bottom
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        clip: true
        contentWidth: width
        contentHeight: pages.height + 2 * OrvaneSpacing.large
        boundsBehavior: Flickable.StopAtBounds
        ScrollBar.vertical: ScrollBar { }

        StackLayout {
            id: pages
            x: Math.max(OrvaneSpacing.small, (scroller.width - width) / 2)
            y: OrvaneSpacing.large
            width: Math.min(root.tabWidth, scroller.width - 2 * OrvaneSpacing.small)
            height: children[currentIndex] ? children[currentIndex].implicitHeight : 0
            currentIndex: root.settings.selectedIndex
            onCurrentIndexChanged: scroller.contentY = 0

            GeneralSettingsTab { objectName: "generalTab"; general: root.settings.general }
            AccountSettingsTab { objectName: "accountTab"; account: root.settings.account }
            RecordingSettingsTab { objectName: "recordingTab"; recording: root.settings.recording }
            StorageSettingsTab { objectName: "storageTab"; storage: root.settings.storage }
            DiagnosticsSettingsTab { objectName: "diagnosticsTab"; diagnostics: root.settings.diagnostics }
        }
    }
}
