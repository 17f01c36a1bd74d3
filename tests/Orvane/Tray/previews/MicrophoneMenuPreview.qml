import QtQuick
import OrvaneDesign
import Orvane.Tray

// The microphone menu's button at its own size in the corner of a page, as
// the live header's row holds it, with room below for its menu.
Rectangle {
    id: root

    required property MicrophoneMenuModel microphones

    color: OrvaneColor.surface

    MicrophoneMenu {
        x: OrvaneSpacing.medium
        y: OrvaneSpacing.small
        microphones: root.microphones
    }
}
