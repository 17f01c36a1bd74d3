import QtQuick
import QtQuick.Controls

ApplicationWindow {
    id: window
    width: 960
    height: 640
    visible: true
    title: Qt.application.displayName

    function raiseWindow() {
        window.show()
        window.raise()
        window.requestActivate()
    }
}
