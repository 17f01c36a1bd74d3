import QtQuick
import QtQuick.Layouts
import OrvaneDesign

// The secondary sentence under a setting: wraps onto as many lines as it
// needs and starts at the leading edge of its row.
Text {
    Layout.fillWidth: true
    font: OrvaneFont.caption
    color: OrvaneColor.textSecondary
    wrapMode: Text.WordWrap
    horizontalAlignment: Text.AlignLeft
}
