import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import OrvaneDesign
import Orvane.Sharing
import Orvane.Markdown

// A note someone shared with the user, read-only. The body is the note's
// Markdown; the note views' Markdown view takes its place once it exists.
Item {
    id: pane

    property SharedNoteDetailModel reader

    OrvaneEmptyState {
        anchors.fill: parent
        visible: !!pane.reader && pane.reader.state === "error"
        icon: "wifi.exclamationmark"
        title: qsTr("Kunne ikke hente notatet")
        message: qsTr("Sjekk nettforbindelsen og prøv igjen.")
        ctaLabel: qsTr("Prøv igjen")
        onCtaTriggered: pane.reader.retry()
    }

    Column {
        anchors.centerIn: parent
        visible: !!pane.reader && pane.reader.state === "loading"
        spacing: OrvaneSpacing.small
        Spinner { anchors.horizontalCenter: parent.horizontalCenter }
        Text { text: qsTr("Laster notat…"); font: OrvaneFont.caption; color: OrvaneColor.textSecondary }
    }

    ColumnLayout {
        anchors.fill: parent
        visible: !!pane.reader && pane.reader.state === "document"
        spacing: 0

        // The one session head, read-only: who shared it, and the title.
        SessionTitleHeader {
            objectName: "sharedHeader"
            Layout.fillWidth: true
            Layout.bottomMargin: OrvaneSpacing.smallPlus
            editable: false
            title: pane.reader ? pane.reader.title : ""
            dateText: pane.reader ? pane.reader.originText : ""
            hasBadge: true
            badgeSymbol: "lock"
            badgeLabel: qsTr("Skrivebeskyttet")

            OrvaneIconButton {
                id: actions
                objectName: "sharedActions"
                enabled: !!pane.reader && pane.reader.actionsEnabled
                Accessible.name: qsTr("Handlinger")
                onClicked: actionsMenu.popup(actions, 0, actions.height)
                contentItem: OrvaneIcon {
                    name: "ellipsis.circle"
                    color: actions.enabled ? OrvaneColor.textPrimary : OrvaneColor.textTertiary
                    width: 16
                    height: 16
                }

                OrvaneMenu {
                    id: actionsMenu
                    OrvaneMenuItem {
                        text: pane.reader ? pane.reader.copyLabel : ""
                        onTriggered: pane.reader.copy()
                    }
                    OrvaneMenu {
                        title: qsTr("Eksporter…")
                        OrvaneMenuItem {
                            text: qsTr("Eksporter som PDF…")
                            onTriggered: {
                                pane.reader.beginPDFExport()
                                pdfDialog.ask(pane.reader.pdfFileName)
                            }
                        }
                        OrvaneMenuItem {
                            text: qsTr("Eksporter som Markdown…")
                            onTriggered: {
                                markdownDialog.ask(pane.reader.markdownFileName)
                            }
                        }
                    }
                }
            }
        }

        OrvaneComboBox {
            Layout.leftMargin: OrvaneSpacing.large
            Layout.bottomMargin: OrvaneSpacing.small
            visible: !!pane.reader && pane.reader.notePicker.length > 0
            model: pane.reader ? pane.reader.notePicker : []
            textRole: "title"
            valueRole: "id"
            currentIndex: pane.reader ? pane.reader.pickedIndex : -1
            Accessible.name: qsTr("Dokument")
            onActivated: index => pane.reader.pickNote(currentValue)
        }

        Rectangle {
            Layout.fillWidth: true
            implicitHeight: 1
            color: OrvaneColor.divider
        }

        MarkdownDocumentView {
            objectName: "sharedBody"
            Layout.fillWidth: true
            Layout.fillHeight: true
            visible: !!pane.reader && pane.reader.hasContent
            document: MarkdownDocument {
                markdown: pane.reader ? pane.reader.displayMarkdown : ""
            }
        }

        OrvaneEmptyState {
            Layout.fillWidth: true
            Layout.fillHeight: true
            visible: !!pane.reader && !pane.reader.hasContent
            icon: "doc.text"
            title: qsTr("Ingen innhold")
        }
    }

    OrvaneFileDialog {
        id: pdfDialog
        title: qsTr("Lagre notatet som PDF")
        onChosen: file => pane.reader.exportPDF(file)
        onCancelled: pane.reader.exportPDF("")
    }

    OrvaneFileDialog {
        id: markdownDialog
        title: qsTr("Lagre notatet som Markdown")
        onChosen: file => pane.reader.exportMarkdown(file)
    }

    OrvaneAlertDialog {
        visible: !!pane.reader && pane.reader.exportError !== ""
        title: qsTr("Eksport feilet")
        message: pane.reader ? pane.reader.exportError : ""
        onClosed: if (pane.reader) pane.reader.clearExportError()

        OrvaneButton {
            text: qsTr("OK")
            prominent: true
            onClicked: pane.reader.clearExportError()
        }
    }
}
