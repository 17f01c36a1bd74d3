import QtQuick

// The application always talks to one environment: no badge.
Item {
    property string environment
    implicitWidth: 0
    implicitHeight: 0
    visible: false
}
