import QtQuick
import QtQuick.Layouts
import OrvaneDesign
import Orvane.Tray

// The warning above the idle panel while the sound server lacks the
// microphone or the system sound: one row for each, with what to do.
Rectangle {
    id: root

    property alias app: banner.app

    objectName: "permissionsBanner"
    visible: banner.shown
    implicitHeight: column.implicitHeight + 2 * OrvaneSpacing.smallPlus
    radius: OrvaneRadius.small
    color: OrvaneColor.withOpacity(OrvaneColor.systemOrange, 0.08)
    border.width: 1
    border.color: OrvaneColor.withOpacity(OrvaneColor.systemOrange, 0.4)
    clip: true

    PermissionsBannerModel { id: banner }

    component PermissionRow: ColumnLayout {
        id: row
        property string title
        property string action
        property string help
        property string rowName
        signal triggered()

        Layout.fillWidth: true
        spacing: OrvaneSpacing.xSmall
        RowLayout {
            Layout.fillWidth: true
            spacing: OrvaneSpacing.xSmallPlus
            OrvaneIcon { name: "circle"; color: OrvaneColor.textSecondary; width: 12; height: 12 }
            Text { text: row.title; font: OrvaneFont.caption; color: OrvaneColor.textPrimary }
            Item { Layout.fillWidth: true }
            OrvaneButton {
                objectName: row.rowName + "Action"
                text: row.action
                font: OrvaneFont.caption
                onClicked: row.triggered()
            }
        }
        Text {
            Layout.fillWidth: true
            visible: text.length > 0
            text: row.help
            wrapMode: Text.Wrap
            font: OrvaneFont.caption2
            color: OrvaneColor.textSecondary
        }
    }

    ColumnLayout {
        id: column
        anchors.fill: parent
        anchors.margins: OrvaneSpacing.smallPlus
        spacing: OrvaneSpacing.smallPlus

        RowLayout {
            spacing: OrvaneSpacing.xSmall
            OrvaneIcon { name: "exclamationmark.triangle.fill"; color: OrvaneColor.systemOrange; width: 12; height: 12 }
            Text {
                text: qsTr("Tilganger mangler")
                font: OrvaneFont.weighted(OrvaneFont.caption, Font.DemiBold)
                color: OrvaneColor.systemOrange
            }
        }
        Text {
            Layout.fillWidth: true
            text: banner.text
            wrapMode: Text.Wrap
            font: OrvaneFont.caption2
            color: OrvaneColor.textSecondary
        }
        PermissionRow {
            objectName: "bannerMicrophone"
            rowName: "bannerMicrophone"
            visible: banner.microphoneMissing
            title: qsTr("Mikrofon")
            action: banner.microphoneAction
            help: banner.microphoneHelp
            onTriggered: banner.microphoneActionTriggered()
        }
        PermissionRow {
            objectName: "bannerScreen"
            rowName: "bannerScreen"
            visible: banner.screenMissing
            title: qsTr("Systemlydopptak")
            action: banner.screenAction
            help: banner.screenHelp
            onTriggered: banner.screenActionTriggered()
        }
    }
}
