import QtQuick
import QtQuick.Layouts
import OrvaneDesign
import Orvane.Compose

// The templates under "Notattype" in category sections; a click chooses a
// template or takes it back.
ColumnLayout {
    id: root

    required property TemplateChooserModel chooser

    spacing: OrvaneSpacing.large

    Text {
        visible: root.chooser.isEmpty
        text: root.chooser.emptyMessage
        font: OrvaneFont.body
        color: OrvaneColor.textSecondary
    }

    Repeater {
        model: root.chooser.sections
        delegate: ColumnLayout {
            id: section
            required property string title
            required property var cards
            readonly property int columns: Math.max(1, Math.floor((width + 8) / (240 + 8)))
            readonly property real cardWidth: (width - (columns - 1) * 8) / columns

            Layout.fillWidth: true
            spacing: OrvaneSpacing.small

            Text {
                text: section.title
                textFormat: Text.PlainText
                font: OrvaneFont.weighted(OrvaneFont.callout, Font.DemiBold)
                color: OrvaneColor.textSecondary
            }

            Flow {
                Layout.fillWidth: true
                spacing: OrvaneSpacing.small
                Repeater {
                    model: section.cards
                    delegate: SurfaceCard {
                        id: card
                        required property var modelData
                        readonly property bool isSelected: root.chooser.selectedIDs.indexOf(card.modelData.templateID) >= 0

                        objectName: "choose:" + card.modelData.name
                        width: section.cardWidth
                        clickable: true
                        selected: card.isSelected
                        accessibleName: card.modelData.name
                        onClicked: root.chooser.toggle(card.modelData.templateID)

                        RowLayout {
                            width: parent.width
                            spacing: OrvaneSpacing.small
                            TemplateCategoryColor { id: categoryColor; category: card.modelData.category }
                            OrvaneIcon {
                                Layout.alignment: Qt.AlignTop
                                implicitWidth: 22
                                implicitHeight: 20
                                name: card.modelData.symbol
                                color: categoryColor.color
                            }
                            ColumnLayout {
                                Layout.fillWidth: true
                                spacing: OrvaneSpacing.xxSmall
                                RowLayout {
                                    spacing: OrvaneSpacing.xSmall
                                    Layout.fillWidth: true
                                    OrvaneIcon {
                                        visible: card.modelData.isFavorite
                                        implicitWidth: 10
                                        implicitHeight: 10
                                        name: "star.fill"
                                        color: OrvaneColor.warning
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
                                Text {
                                    Layout.fillWidth: true
                                    visible: card.modelData.description !== ""
                                    text: card.modelData.description
                                    textFormat: Text.PlainText
                                    font: OrvaneFont.caption
                                    color: OrvaneColor.textSecondary
                                    wrapMode: Text.WordWrap
                                    maximumLineCount: 2
                                    elide: Text.ElideRight
                                }
                            }
                            SelectionMark {
                                Layout.alignment: Qt.AlignTop
                                selected: card.isSelected
                            }
                        }
                    }
                }
            }
        }
    }
}
