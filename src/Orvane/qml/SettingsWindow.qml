import QtQuick
import QtQuick.Window
import OrvaneDesign
import Orvane.Settings

// The settings window: the five tabs, the last one chosen shown first.
Window {
    id: window

    required property SettingsWindowModel settings

    width: 600
    height: 680
    minimumWidth: 560
    minimumHeight: 420
    title: settings.title
    color: OrvaneColor.background

    SettingsView {
        anchors.fill: parent
        settings: window.settings
    }
}
