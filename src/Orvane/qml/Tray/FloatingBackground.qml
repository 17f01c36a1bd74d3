import QtQuick
import QtQuick.Window

// The floating panel's background: the user drags the panel by it to where
// it is out of the way.
MouseArea {
    objectName: "floatingBackground"
    acceptedButtons: Qt.LeftButton
    onPressed: (mouse) => {
        if (Window.window)
            Window.window.startSystemMove()
    }
}
