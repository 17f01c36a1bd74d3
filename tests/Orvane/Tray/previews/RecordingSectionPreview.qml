import QtQuick
import OrvaneDesign
import Orvane.Tray

// The recording section on its own, with the live recording's microphone
// menu left out: what the view tests look at.
Rectangle {
    id: root

    required property LiveRecording live

    color: OrvaneColor.background
    implicitWidth: 348
    implicitHeight: section.implicitHeight + 28

    RecordingSection {
        id: section
        x: 14
        y: 14
        width: root.width - 28
        live: root.live
        microphones: null
    }
}
