import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import OrvaneDesign
import Orvane.Compose
import Orvane.Forms
import Orvane.Tray

// Composes a new recording from the picked template: note types, title,
// the templates' fields and the microphone, then "Start opptak".
Item {
    id: root

    required property ComposerPaneModel composer


    component Heading: Text {
        font: OrvaneFont.headline
        color: OrvaneColor.textPrimary
    }

    // Whatever is being typed in the window is handed to the form before
    // the start reads it, from the button and from the shortcut alike.
    function startCommittingEdits() {
        root.forceActiveFocus()
        root.composer.start()
    }

    Shortcut {
        sequence: "Ctrl+R"
        onActivated: root.startCommittingEdits()
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        RowLayout {
            Layout.fillWidth: true
            Layout.margins: OrvaneSpacing.large
            spacing: OrvaneSpacing.medium

            OrvaneButton {
                objectName: "backToTemplates"
                enabled: root.composer.backEnabled
                Accessible.name: qsTr("Tilbake til maler")
                onClicked: root.composer.back()
                contentItem: Row {
                    spacing: OrvaneSpacing.xSmall
                    OrvaneIcon {
                        anchors.verticalCenter: parent.verticalCenter
                        name: "chevron.backward"
                        width: 14
                        height: 14
                        color: OrvaneColor.textPrimary
                    }
                    Text {
                        anchors.verticalCenter: parent.verticalCenter
                        text: qsTr("Tilbake til maler")
                        font: OrvaneFont.body
                        color: OrvaneColor.textPrimary
                    }
                }
            }
            Text {
                text: qsTr("Nytt notat")
                font: OrvaneFont.title
                color: OrvaneColor.textPrimary
            }
            Item { Layout.fillWidth: true }
        }

        Rectangle { Layout.fillWidth: true; implicitHeight: 1; color: OrvaneColor.divider }

        ScrollView {
            id: scroll
            Layout.fillWidth: true
            Layout.fillHeight: true
            // The form scrolls under the footer, never over it.
            clip: true
            contentWidth: availableWidth
            enabled: root.composer.formEnabled
            ScrollBar.vertical.policy: ScrollBar.vertical.size < 1 ? ScrollBar.AlwaysOn : ScrollBar.AlwaysOff

            ColumnLayout {
                x: 16
                width: Math.min(OrvaneSpacing.readingWidth, scroll.availableWidth - 32)
                spacing: OrvaneSpacing.xxLarge

                Item { implicitHeight: 0 }

                ColumnLayout {
                    Layout.fillWidth: true
                    spacing: OrvaneSpacing.small
                    Heading { text: qsTr("Notattype") }
                    TemplateChooser { Layout.fillWidth: true; chooser: root.composer.chooser }
                }

                ColumnLayout {
                    Layout.fillWidth: true
                    spacing: OrvaneSpacing.small
                    Heading { text: qsTr("Tittel") }
                    OrvaneTextField {
                        objectName: "composerTitle"
                        Layout.fillWidth: true
                        placeholderText: qsTr("Gi notatet en tittel")
                        text: root.composer.titleDraft
                        Accessible.name: qsTr("Tittel")
                        onTextEdited: root.composer.titleDraft = text
                    }
                }

                ColumnLayout {
                    Layout.fillWidth: true
                    visible: root.composer.showsDetails
                    spacing: OrvaneSpacing.small
                    Heading { text: qsTr("Detaljer") }
                    SchemaFormView { Layout.fillWidth: true; form: root.composer.form }
                }

                Item { implicitHeight: 0 }
            }
        }

        Rectangle { Layout.fillWidth: true; implicitHeight: 1; color: OrvaneColor.divider }

        RowLayout {
            Layout.fillWidth: true
            Layout.margins: OrvaneSpacing.large
            spacing: OrvaneSpacing.medium

            MicrophoneMenu {
                visible: root.composer.microphones !== null
                microphones: root.composer.microphones
            }
            Item { Layout.fillWidth: true }
            ColumnLayout {
                spacing: OrvaneSpacing.xSmall
                Text {
                    Layout.alignment: Qt.AlignRight
                    visible: root.composer.remainingText !== ""
                    text: root.composer.remainingText
                    font: OrvaneFont.caption
                    color: OrvaneColor.textSecondary
                }
                OrvaneButton {
                    id: startButton
                    objectName: "startRecording"
                    Layout.alignment: Qt.AlignRight
                    prominent: true
                    record: true
                    text: qsTr("Start opptak")
                    enabled: root.composer.canStart
                    topPadding: 7
                    bottomPadding: 7
                    leftPadding: OrvaneSpacing.medium + 20
                    Accessible.name: qsTr("Start opptak")
                    OrvaneIcon {
                        anchors.verticalCenter: parent.verticalCenter
                        x: OrvaneSpacing.medium
                        width: 14
                        height: 14
                        name: "record.circle"
                        color: startButton.foreground
                    }
                    onClicked: root.startCommittingEdits()
                }
            }
        }
    }
}
