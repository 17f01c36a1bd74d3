import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import OrvaneDesign
import Orvane.Compose

// The published templates in category sections, each addable to the
// user's own unless a recording cannot use it.
Item {
    id: root

    required property TemplateLibraryModel library

    Component.onCompleted: root.library.appear()

    Spinner {
        objectName: "libraryLoading"
        anchors.centerIn: parent
        size: 32
        visible: root.library.state === TemplateLibraryModel.Loading
    }

    OrvaneEmptyState {
        anchors.fill: parent
        visible: root.library.state === TemplateLibraryModel.Error
        icon: "wifi.exclamationmark"
        title: qsTr("Kunne ikke hente biblioteket")
        message: root.library.errorText
        ctaLabel: qsTr("Prøv igjen")
        onCtaTriggered: root.library.retry()
    }

    OrvaneEmptyState {
        anchors.fill: parent
        visible: root.library.state === TemplateLibraryModel.Empty
        icon: "books.vertical"
        title: qsTr("Biblioteket er tomt")
        message: qsTr("Ingen maler er publisert ennå.")
    }

    ScrollView {
        id: scroll
        anchors.fill: parent
        visible: root.library.state === TemplateLibraryModel.Content
        contentWidth: availableWidth
        ScrollBar.vertical.policy: ScrollBar.vertical.size < 1 ? ScrollBar.AlwaysOn : ScrollBar.AlwaysOff

        ColumnLayout {
            x: 24
            width: scroll.availableWidth - 48
            spacing: OrvaneSpacing.xxLarge

            Item { implicitHeight: 0 }

            Repeater {
                model: root.library.sections
                delegate: ColumnLayout {
                    id: section
                    required property string title
                    required property var cards
                    readonly property int columns: Math.max(1, Math.floor((width + 12) / (240 + 12)))
                    Layout.fillWidth: true
                    spacing: OrvaneSpacing.medium

                    Text {
                        text: section.title
                        textFormat: Text.PlainText
                        font: OrvaneFont.headline
                        color: OrvaneColor.textPrimary
                    }

                    Flow {
                        Layout.fillWidth: true
                        spacing: OrvaneSpacing.medium
                        Repeater {
                            model: section.cards
                            delegate: SurfaceCard {
                                id: card
                                required property var modelData
                                objectName: "library:" + modelData.name
                                width: (section.width - (section.columns - 1) * 12) / section.columns
                                opacity: modelData.acceptsAudio ? 1.0 : 0.4
                                accessibleName: modelData.name
                                Accessible.description: modelData.hint
                                OrvaneToolTip {
                                    visible: cardHover.hovered && modelData.hint !== ""
                                    text: modelData.hint
                                }
                                HoverHandler { id: cardHover }

                                ColumnLayout {
                                    width: parent.width
                                    spacing: OrvaneSpacing.xSmall
                                    RowLayout {
                                        Layout.fillWidth: true
                                        spacing: OrvaneSpacing.xSmall
                                        TemplateCategoryColor { id: categoryColor; category: card.modelData.category }
                                        Rectangle {
                                            implicitWidth: 8
                                            implicitHeight: 8
                                            radius: OrvaneRadius.xSmall
                                            color: categoryColor.color
                                        }
                                        Text {
                                            Layout.fillWidth: true
                                            text: card.modelData.name
                                            textFormat: Text.PlainText
                                            font: OrvaneFont.weighted(OrvaneFont.callout, Font.Medium)
                                            color: OrvaneColor.textPrimary
                                            elide: Text.ElideRight
                                            maximumLineCount: 1
                                        }
                                    }
                                    // Three lines are kept free, so the cards of a row line up.
                                    Item {
                                        Layout.fillWidth: true
                                        implicitHeight: 3 * metrics.lineSpacing + 2
                                        FontMetrics { id: metrics; font: OrvaneFont.caption }
                                        Text {
                                            width: parent.width
                                            text: card.modelData.description
                                            textFormat: Text.PlainText
                                            font: OrvaneFont.caption
                                            color: OrvaneColor.textSecondary
                                            wrapMode: Text.WordWrap
                                            maximumLineCount: 3
                                            elide: Text.ElideRight
                                        }
                                    }
                                    Text {
                                        objectName: "needsText"
                                        visible: !card.modelData.acceptsAudio
                                        text: qsTr("Krever tekst, ikke opptak")
                                        font: OrvaneFont.caption2
                                        color: OrvaneColor.textSecondary
                                    }
                                    Item { implicitHeight: 4 }
                                    Row {
                                        visible: card.modelData.isInCollection
                                        spacing: OrvaneSpacing.xSmall
                                        OrvaneIcon {
                                            anchors.verticalCenter: parent.verticalCenter
                                            width: 12
                                            height: 12
                                            name: "checkmark"
                                            color: OrvaneColor.textSecondary
                                        }
                                        Text {
                                            text: qsTr("Lagt til")
                                            font: OrvaneFont.caption
                                            color: OrvaneColor.textSecondary
                                        }
                                    }
                                    Spinner {
                                        visible: !card.modelData.isInCollection
                                                 && root.library.addingID === card.modelData.templateID
                                    }
                                    OrvaneButton {
                                        objectName: "add:" + card.modelData.name
                                        visible: !card.modelData.isInCollection
                                                 && root.library.addingID !== card.modelData.templateID
                                        enabled: card.modelData.acceptsAudio
                                        text: qsTr("Legg til")
                                        Accessible.name: qsTr("Legg til %1").arg(card.modelData.name)
                                        onClicked: root.library.add(card.modelData.templateID)
                                    }
                                }
                            }
                        }
                    }
                }
            }

            Item { implicitHeight: 0 }
        }
    }

    ComposeAlert {
        title: qsTr("Kunne ikke legge til malen")
        message: root.library.addError
        visible: root.library.addError !== ""
        onDismissed: root.library.dismissAddError()
    }
}
