import QtQuick
import OrvaneDesign

// The application's icon as the desktop shows it: the mark on the accent
// colour in a rounded square (the installed icon draws the same).
Rectangle {
    radius: width * 0.225
    color: OrvaneColor.accent

    OrvaneMark {
        anchors.fill: parent
        anchors.margins: parent.width * 0.12
        color: OrvaneColor.onAccent
    }
}
