import QtQuick
import QtQuick.Controls
import OrvaneDesign

ApplicationWindow {
    id: window
    width: 960
    height: 640
    visible: true
    title: Qt.application.displayName
    color: OrvaneColor.background

    function raiseWindow() {
        window.show()
        window.raise()
        window.requestActivate()
    }
}
