import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import OrvaneDesign
import Orvane.Settings

// "Feilsøking": the newest lines of the application log with copy, the log
// file in the file manager and emptying the list, and the version.
ColumnLayout {
    id: root

    required property DiagnosticsSettingsModel diagnostics

    spacing: OrvaneSpacing.large

    SettingsSection {
        SettingsRow {
            label: qsTr("Logg")
            Item { Layout.fillWidth: true }
            OrvaneButton {
                objectName: "copyLog"
                text: root.diagnostics.copyLabel
                enabled: root.diagnostics.hasLines
                onClicked: root.diagnostics.copyLog()
            }
            OrvaneButton {
                objectName: "revealLogs"
                text: qsTr("Vis i filbehandler")
                onClicked: root.diagnostics.revealLogs()
            }
            OrvaneButton {
                objectName: "clearLog"
                text: qsTr("Tøm")
                enabled: root.diagnostics.hasLines
                onClicked: root.diagnostics.clear()
            }
        }

        Text {
            objectName: "revealFailure"
            Layout.fillWidth: true
            visible: text !== ""
            text: root.diagnostics.revealFailure
            textFormat: Text.PlainText
            font: OrvaneFont.caption
            color: OrvaneColor.danger
            wrapMode: Text.Wrap
        }

        Text {
            objectName: "noLogLines"
            visible: !root.diagnostics.hasLines
            text: qsTr("Ingen loggmeldinger ennå.")
            font: OrvaneFont.body
            color: OrvaneColor.textSecondary
        }

        ListView {
            objectName: "logLines"
            visible: root.diagnostics.hasLines
            Layout.fillWidth: true
            Layout.preferredHeight: 180
            clip: true
            spacing: OrvaneSpacing.xxSmall
            model: root.diagnostics.lines
            ScrollBar.vertical: ScrollBar { policy: size < 1 ? ScrollBar.AlwaysOn : ScrollBar.AlwaysOff }
            delegate: TextEdit {
                width: ListView.view.width - 12
                text: model.text
                readOnly: true
                selectByMouse: true
                wrapMode: TextEdit.Wrap
                font.family: "monospace"
                font.pixelSize: OrvaneFont.caption.pixelSize
                color: OrvaneColor.textSecondary
                selectionColor: OrvaneColor.accentSoft
            }
        }
    }

    SettingsSection {
        SettingsRow {
            label: qsTr("Versjon")
            Item { Layout.fillWidth: true }
            Text {
                objectName: "diagnosticsVersion"
                text: root.diagnostics.version
                font: OrvaneFont.body
                color: OrvaneColor.textSecondary
            }
        }
    }
}
