import QtQuick
import QtQuick.Window
import OrvaneDesign
import Orvane.Settings

// The settings window: the five tabs, the last one chosen shown first, in a
// window that takes the size of the tab shown and cannot be resized.
Window {
    id: window

    required property SettingsWindowModel settings

    width: view.implicitWidth
    height: view.implicitHeight
    minimumWidth: view.implicitWidth
    maximumWidth: view.implicitWidth
    minimumHeight: view.implicitHeight
    maximumHeight: view.implicitHeight
    title: settings.title
    color: OrvaneColor.background

    SettingsView {
        id: view
        anchors.fill: parent
        settings: window.settings
    }
}
