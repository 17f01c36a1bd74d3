import QtQuick
import QtQuick.Window
import OrvaneDesign
import Orvane.Updates

// The updater's own window: the check under way, then what it found, with
// the way to a newer version's download page.
Window {
    id: window

    required property UpdateController controller

    readonly property bool offersDownload: controller.status === UpdateController.UpdateAvailable
    readonly property bool checking: controller.status === UpdateController.Checking

    width: 440
    height: 200
    minimumWidth: 360
    minimumHeight: 180
    title: controller.windowTitle
    color: OrvaneColor.background
    visible: controller.dialogShown
    onClosing: controller.dismiss()

    Item {
        anchors.fill: parent
        anchors.margins: OrvaneSpacing.xLarge

        Row {
            id: body
            anchors.top: parent.top
            anchors.left: parent.left
            anchors.right: parent.right
            spacing: OrvaneSpacing.large

            AppIcon {
                id: icon
                width: 56
                height: 56
            }

            Column {
                width: body.width - icon.width - body.spacing
                spacing: OrvaneSpacing.small

                Text {
                    objectName: "updateDialogTitle"
                    width: parent.width
                    text: window.controller.dialogTitle
                    textFormat: Text.PlainText
                    font: OrvaneFont.headline
                    color: OrvaneColor.textPrimary
                    wrapMode: Text.WordWrap
                }

                Text {
                    objectName: "updateDialogMessage"
                    width: parent.width
                    visible: text !== ""
                    text: window.controller.dialogMessage
                    textFormat: Text.PlainText
                    font: OrvaneFont.body
                    color: OrvaneColor.textSecondary
                    wrapMode: Text.WordWrap
                }

                Spinner {
                    visible: window.checking
                    size: OrvaneFont.title.pixelSize
                }
            }
        }

        Row {
            anchors.right: parent.right
            anchors.bottom: parent.bottom
            spacing: OrvaneSpacing.small

            OrvaneButton {
                objectName: "updateDialogLater"
                visible: window.offersDownload
                text: window.controller.laterLabel
                onClicked: window.controller.dismiss()
            }
            OrvaneButton {
                objectName: "updateDialogDownload"
                visible: window.offersDownload
                prominent: true
                text: window.controller.downloadLabel
                onClicked: window.controller.openDownloadPage()
            }
            OrvaneButton {
                objectName: "updateDialogClose"
                visible: !window.offersDownload
                prominent: !window.checking
                text: window.controller.closeLabel
                onClicked: window.controller.dismiss()
            }
        }
    }
}
