import QtQuick
import OrvaneDesign

// The pill that says the network is gone.
Rectangle {
    id: root

    implicitWidth: row.implicitWidth + 20
    implicitHeight: row.implicitHeight + 8
    radius: height / 2
    color: OrvaneColor.withOpacity(OrvaneColor.systemOrange, 0.14)
    Accessible.role: Accessible.StaticText
    Accessible.name: qsTr("Ingen nettverkstilkobling")

    Row {
        id: row
        anchors.centerIn: parent
        spacing: OrvaneSpacing.xSmall

        OrvaneIcon {
            anchors.verticalCenter: parent.verticalCenter
            name: "wifi.slash"
            color: OrvaneColor.systemOrange
            width: label.font.pixelSize + 2
            height: width
        }

        Text {
            id: label
            anchors.verticalCenter: parent.verticalCenter
            text: qsTr("Frakoblet")
            font: OrvaneFont.weighted(OrvaneFont.caption, Font.Medium)
            color: OrvaneColor.systemOrange
            maximumLineCount: 1
        }
    }
}
