import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import OrvaneDesign
import Orvane.Dictionary

// The packs the organisation can subscribe to, each in a card that unfolds
// its terms and corrections. Subscribing goes through the pane.
Item {
    id: root

    required property var packs
    // The pack's contents when unfolded: [{ text, isTerm }].
    required property var chipsOf

    signal subscribe(string packID, bool subscribed)

    OrvaneEmptyState {
        anchors.fill: parent
        visible: list.count === 0
        icon: "books.vertical"
        title: qsTr("Ingen pakker")
        message: qsTr("Det finnes ingen ordbokpakker å abonnere på ennå.")
    }

    ListView {
        id: list
        anchors.fill: parent
        visible: count > 0
        clip: true
        spacing: OrvaneSpacing.small
        topMargin: OrvaneSpacing.large
        bottomMargin: OrvaneSpacing.large
        model: root.packs
        ScrollBar.vertical: ScrollBar { policy: size < 1 ? ScrollBar.AlwaysOn : ScrollBar.AlwaysOff }

        delegate: DictionaryCard {
            id: card

            required property string packID
            required property string name
            required property string description
            required property string author
            required property string icon
            required property int entryCount
            required property bool isSubscribed
            property bool expanded: false

            x: 16
            width: ListView.view.width - 32

            ColumnLayout {
                width: parent.width
                spacing: OrvaneSpacing.small

                RowLayout {
                    Layout.fillWidth: true
                    spacing: OrvaneSpacing.medium

                    OrvaneIcon {
                        Layout.preferredWidth: 22
                        Layout.preferredHeight: 22
                        name: DictionaryWording.packIconSymbol(card.icon)
                        color: card.isSubscribed ? OrvaneColor.accent : OrvaneColor.textSecondary
                    }

                    ColumnLayout {
                        Layout.fillWidth: true
                        spacing: OrvaneSpacing.xxSmall

                        Text {
                            Layout.fillWidth: true
                            text: card.name
                            textFormat: Text.PlainText
                            font: OrvaneFont.weighted(OrvaneFont.callout, Font.Medium)
                            color: OrvaneColor.textPrimary
                            elide: Text.ElideRight
                        }
                        Text {
                            Layout.fillWidth: true
                            text: card.description
                            textFormat: Text.PlainText
                            font: OrvaneFont.caption
                            color: OrvaneColor.textSecondary
                            maximumLineCount: 1
                            elide: Text.ElideRight
                        }
                        Text {
                            Layout.fillWidth: true
                            readonly property string line: DictionaryWording.packPublisherLine(card.author)
                            visible: line !== ""
                            text: line
                            textFormat: Text.PlainText
                            font: OrvaneFont.caption2
                            color: OrvaneColor.textTertiary
                            elide: Text.ElideRight
                        }
                    }

                    Text {
                        text: DictionaryWording.packEntryCount(card.entryCount)
                        font: OrvaneFont.caption
                        color: OrvaneColor.textSecondary
                    }

                    OrvaneSwitch {
                        objectName: "packToggle"
                        checked: card.isSubscribed
                        Accessible.name: DictionaryWording.subscribeHelp(card.isSubscribed) + " " + card.name
                        OrvaneToolTip {
                            visible: parent.hovered
                            text: DictionaryWording.subscribeHelp(card.isSubscribed)
                        }
                        onToggled: {
                            const wanted = checked
                            checked = Qt.binding(() => card.isSubscribed)
                            root.subscribe(card.packID, wanted)
                        }
                    }

                    OrvaneIconButton {
                        objectName: "packUnfold"
                        Accessible.name: DictionaryWording.unfoldHelp(card.expanded)
                        OrvaneToolTip {
                            visible: parent.hovered
                            text: DictionaryWording.unfoldHelp(card.expanded)
                        }
                        onClicked: card.expanded = !card.expanded
                        contentItem: OrvaneIcon {
                            implicitWidth: 14
                            implicitHeight: 14
                            name: "chevron.right"
                            color: OrvaneColor.textSecondary
                            rotation: card.expanded ? 90 : 0
                            Behavior on rotation { NumberAnimation { duration: 200; easing.type: Easing.InOutQuad } }
                        }
                    }
                }

                Rectangle {
                    visible: card.expanded
                    Layout.fillWidth: true
                    implicitHeight: 1
                    color: OrvaneColor.divider
                }

                Flow {
                    visible: card.expanded
                    Layout.fillWidth: true
                    spacing: OrvaneSpacing.xSmallPlus

                    Repeater {
                        model: card.expanded ? root.chipsOf(card.packID) : []
                        Rectangle {
                            required property var modelData
                            readonly property color tint: modelData.isTerm ? OrvaneColor.accent : OrvaneColor.systemOrange
                            width: chip.implicitWidth + 16
                            height: chip.implicitHeight + 6
                            radius: height / 2
                            color: OrvaneColor.withOpacity(tint, 0.12)
                            Text {
                                id: chip
                                anchors.centerIn: parent
                                text: modelData.text
                                textFormat: Text.PlainText
                                font: OrvaneFont.caption
                                color: OrvaneColor.textPrimary
                            }
                        }
                    }
                }
            }
        }
    }
}
