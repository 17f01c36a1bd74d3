import QtQuick

// The application always talks to one environment: nothing to show or switch.
Item {
    property var shell
    implicitWidth: 0
    implicitHeight: 0
    visible: false
}
