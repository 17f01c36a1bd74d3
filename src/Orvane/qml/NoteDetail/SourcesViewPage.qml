import QtQuick
import QtQuick.Controls
import OrvaneDesign
import Orvane.NoteDetail

// What the note was made from: the session's recordings and the filled-in
// template fields, one card each; "Ingen kilder" when there are neither.
Item {
    id: root

    required property NoteDetailPane pane
    readonly property SourcesView sources: sources

    SourcesView {
        id: sources
        pane: root.pane
    }

    Row {
        objectName: "sourcesProgress"
        anchors.horizontalCenter: parent.horizontalCenter
        y: 32
        spacing: OrvaneSpacing.small
        visible: !sources.loaded && !root.pane.references.sourcesLoadFailed

        Spinner {
            anchors.verticalCenter: parent.verticalCenter
            size: OrvaneFont.body.pixelSize
        }
        Text {
            anchors.verticalCenter: parent.verticalCenter
            text: qsTr("Laster kilder…")
            textFormat: Text.PlainText
            font: OrvaneFont.body
            color: OrvaneColor.textSecondary
        }
    }

    OrvaneEmptyState {
        objectName: "sourcesEmpty"
        anchors.fill: parent
        visible: sources.loaded && sources.isEmpty
        icon: "tray"
        title: qsTr("Ingen kilder")
        message: qsTr("Dette notatet har ingen opptak eller felter knyttet til seg.")
    }

    OrvaneEmptyState {
        objectName: "sourcesError"
        anchors.fill: parent
        visible: !sources.loaded && root.pane.references.sourcesLoadFailed
        icon: "wifi.exclamationmark"
        title: qsTr("Kunne ikke hente kildene")
        message: qsTr("Sjekk nettforbindelsen og prøv igjen.")
        ctaLabel: qsTr("Prøv igjen")
        onCtaTriggered: root.pane.references.retryReferenceSection()
    }

    ScrollView {
        id: scroll
        objectName: "sourcesScroll"
        anchors.fill: parent
        visible: sources.loaded && !sources.isEmpty
        contentWidth: availableWidth
        ScrollBar.vertical.policy: ScrollBar.vertical.size < 1 ? ScrollBar.AlwaysOn : ScrollBar.AlwaysOff

        Column {
            x: Math.max(OrvaneSpacing.medium, (scroll.availableWidth - width) / 2)
            y: OrvaneSpacing.medium
            width: Math.min(640, scroll.availableWidth - 2 * OrvaneSpacing.medium)
            spacing: OrvaneSpacing.xxLarge
            bottomPadding: OrvaneSpacing.medium

            Section {
                visible: sources.recordings.count > 0
                symbol: "waveform"
                title: qsTr("Opptak")
                count: sources.recordings.count

                Repeater {
                    model: sources.recordings

                    SurfaceCard {
                        id: card
                        required property string inputID
                        required property string title
                        required property string durationText
                        required property string languageBadge
                        required property string purgedNotice
                        required property bool canDownload
                        required property string badgeSymbol
                        required property int badgeKind
                        required property string badgeLabel
                        required property AudioDownload download

                        objectName: "recording-" + inputID
                        width: parent.width
                        accessibleName: title

                        Column {
                            width: parent.width
                            spacing: OrvaneSpacing.xSmallPlus

                            Item {
                                width: parent.width
                                height: Math.max(cardTitle.implicitHeight, badge.implicitHeight)

                                Text {
                                    id: cardTitle
                                    objectName: "recordingTitle"
                                    anchors.verticalCenter: parent.verticalCenter
                                    width: parent.width - badge.width - OrvaneSpacing.small
                                    text: card.title
                                    textFormat: Text.PlainText
                                    font: OrvaneFont.weighted(OrvaneFont.body, Font.Medium)
                                    color: OrvaneColor.textPrimary
                                    elide: Text.ElideRight
                                    maximumLineCount: 1
                                }

                                StatusBadgeLabel {
                                    id: badge
                                    anchors.right: parent.right
                                    anchors.verticalCenter: parent.verticalCenter
                                    kind: card.badgeKind
                                    symbol: card.badgeSymbol
                                    label: card.badgeLabel
                                }
                            }

                            Item {
                                width: parent.width
                                height: Math.max(details.implicitHeight, downloadButton.visible ? downloadButton.height : 0)

                                Row {
                                    id: details
                                    anchors.verticalCenter: parent.verticalCenter
                                    spacing: OrvaneSpacing.medium

                                    Row {
                                        anchors.verticalCenter: parent.verticalCenter
                                        visible: card.durationText !== ""
                                        spacing: OrvaneSpacing.xSmall
                                        OrvaneIcon {
                                            anchors.verticalCenter: parent.verticalCenter
                                            width: 12
                                            height: 12
                                            name: "clock"
                                            color: OrvaneColor.textSecondary
                                        }
                                        Text {
                                            objectName: "recordingDuration"
                                            anchors.verticalCenter: parent.verticalCenter
                                            text: card.durationText
                                            textFormat: Text.PlainText
                                            font: OrvaneFont.caption
                                            color: OrvaneColor.textSecondary
                                        }
                                    }

                                    Rectangle {
                                        anchors.verticalCenter: parent.verticalCenter
                                        visible: card.languageBadge !== ""
                                        width: language.implicitWidth + 10
                                        height: language.implicitHeight + 2
                                        radius: OrvaneRadius.xSmall
                                        color: OrvaneColor.withOpacity(OrvaneColor.quaternaryLabel, 0)
                                        border.width: 1
                                        border.color: OrvaneColor.quaternaryLabel
                                        Text {
                                            id: language
                                            anchors.centerIn: parent
                                            text: card.languageBadge
                                            textFormat: Text.PlainText
                                            font: OrvaneFont.weighted(OrvaneFont.caption2, Font.DemiBold)
                                            color: OrvaneColor.textSecondary
                                        }
                                    }
                                }

                                AudioDownloadButton {
                                    id: downloadButton
                                    objectName: "recordingDownload"
                                    anchors.right: parent.right
                                    anchors.verticalCenter: parent.verticalCenter
                                    visible: card.canDownload && card.download !== null
                                    download: card.download
                                }
                            }

                            Text {
                                objectName: "purgedNotice"
                                width: parent.width
                                visible: card.purgedNotice !== ""
                                text: card.purgedNotice
                                textFormat: Text.PlainText
                                font.family: OrvaneFont.caption.family
                                font.pixelSize: OrvaneFont.caption.pixelSize
                                font.italic: true
                                color: OrvaneColor.textSecondary
                                wrapMode: Text.WordWrap
                            }

                            Text {
                                objectName: "downloadError"
                                width: parent.width
                                visible: text !== ""
                                text: card.download ? card.download.errorMessage : ""
                                textFormat: Text.PlainText
                                font: OrvaneFont.caption
                                color: OrvaneColor.textSecondary
                                wrapMode: Text.WordWrap
                            }
                        }
                    }
                }
            }

            Section {
                visible: sources.fields.count > 0
                symbol: "list.clipboard"
                title: qsTr("Felter")
                count: sources.fields.count

                Repeater {
                    model: sources.fields

                    SurfaceCard {
                        id: field
                        required property string fieldKey
                        required property string label
                        required property string value

                        objectName: "field-" + fieldKey
                        width: parent.width
                        accessibleName: label

                        Column {
                            width: parent.width
                            spacing: 5

                            Text {
                                width: parent.width
                                text: field.label
                                textFormat: Text.PlainText
                                font: OrvaneFont.weighted(OrvaneFont.caption, Font.DemiBold)
                                color: OrvaneColor.textSecondary
                                elide: Text.ElideRight
                            }

                            TextEdit {
                                objectName: "fieldValue"
                                width: parent.width
                                readOnly: true
                                selectByMouse: true
                                wrapMode: TextEdit.Wrap
                                textFormat: TextEdit.PlainText
                                text: field.value
                                font: OrvaneFont.body
                                color: OrvaneColor.textPrimary
                                selectionColor: OrvaneColor.withOpacity(OrvaneColor.accent, 0.35)
                                selectedTextColor: OrvaneColor.textPrimary
                                Accessible.role: Accessible.StaticText
                                Accessible.name: field.label + ": " + field.value
                            }
                        }
                    }
                }
            }
        }
    }

    component Section: Column {
        id: section
        property string symbol
        property string title
        property int count
        width: parent.width
        spacing: OrvaneSpacing.smallPlus

        Row {
            spacing: OrvaneSpacing.xSmallPlus

            OrvaneIcon {
                anchors.verticalCenter: parent.verticalCenter
                width: 14
                height: 14
                name: section.symbol
                color: OrvaneColor.textSecondary
            }
            Text {
                objectName: "sectionTitle"
                anchors.verticalCenter: parent.verticalCenter
                text: section.title
                textFormat: Text.PlainText
                font: OrvaneFont.weighted(OrvaneFont.callout, Font.DemiBold)
                color: OrvaneColor.textPrimary
            }
            Rectangle {
                anchors.verticalCenter: parent.verticalCenter
                width: countText.implicitWidth + 12
                height: countText.implicitHeight + 2
                radius: height / 2
                color: OrvaneColor.withOpacity(OrvaneColor.quaternaryLabel, 0.5)
                Text {
                    id: countText
                    objectName: "sectionCount"
                    anchors.centerIn: parent
                    text: section.count
                    font: OrvaneFont.caption
                    color: OrvaneColor.textSecondary
                }
            }
        }
    }
}
