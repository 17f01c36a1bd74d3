import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import OrvaneDesign
import Orvane.Compose

// Where a note starts: the user's templates, the routines, "Hurtigopptak",
// and the published library behind "Bibliotek".
Item {
    id: root

    required property NewNotePaneModel page

    readonly property string title: qsTr("Nytt notat")
    readonly property string subtitle: qsTr("Velg en mal for å komme i gang")

    Shortcut {
        sequence: "Ctrl+R"
        onActivated: root.page.quickRecord()
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        // The page's header, with the segments and quick record at its end;
        // in a pane too narrow for both they stand in a bar under it.
        PageHeader {
            id: header
            Layout.fillWidth: true
            title: root.title
            subtitle: root.subtitle
        }

        Item {
            id: narrowBar
            objectName: "newNoteNarrowBar"
            Layout.fillWidth: true
            visible: root.narrow
            implicitHeight: root.narrow ? commands.implicitHeight + 2 * OrvaneSpacing.small : 0

            // The commands keep their own place here: positions given to
            // them as they move in and out of the header's row are lost to
            // the row's layout.
            Item {
                id: narrowSlot
                x: OrvaneSpacing.medium
                y: OrvaneSpacing.small
            }
        }

        Loader {
            Layout.fillWidth: true
            Layout.fillHeight: true
            active: root.page.segment === NewNotePaneModel.Library && root.page.library !== null
            visible: active
            sourceComponent: TemplateLibraryPage { library: root.page.library }
        }

        ScrollView {
            id: scroll
            objectName: "mineContent"
            Layout.fillWidth: true
            Layout.fillHeight: true
            visible: root.page.segment === NewNotePaneModel.Mine
            contentWidth: availableWidth
            ScrollBar.vertical.policy: ScrollBar.vertical.size < 1 ? ScrollBar.AlwaysOn : ScrollBar.AlwaysOff
            clip: true
            onVisibleChanged: if (visible) root.page.appear()
            Component.onCompleted: if (visible) root.page.appear()

            ColumnLayout {
                x: 24
                width: scroll.availableWidth - 48
                spacing: OrvaneSpacing.xxLarge

                Item { implicitHeight: 0 }

                ColumnLayout {
                    id: routinesBlock
                    readonly property int columns: Math.max(1, Math.floor((width + 12) / (220 + 12)))
                    Layout.fillWidth: true
                    visible: root.page.routines.length > 0
                    spacing: OrvaneSpacing.medium
                    Text {
                        text: qsTr("Rutiner")
                        font: OrvaneFont.headline
                        color: OrvaneColor.textPrimary
                    }
                    Flow {
                        Layout.fillWidth: true
                        spacing: OrvaneSpacing.medium
                        Repeater {
                            model: root.page.routines
                            delegate: SurfaceCard {
                                id: routineCard
                                required property var modelData
                                objectName: "routine:" + modelData.name
                                width: (routinesBlock.width - (routinesBlock.columns - 1) * 12) / routinesBlock.columns
                                clickable: true
                                accessibleName: modelData.name
                                Accessible.description: modelData.summary
                                OrvaneToolTip {
                                    visible: routineHover.hovered
                                    text: modelData.summary
                                }
                                onClicked: root.page.startRoutine(modelData.routineID)
                                HoverHandler { id: routineHover }
                                RowLayout {
                                    width: parent.width
                                    spacing: OrvaneSpacing.small
                                    OrvaneIcon {
                                        Layout.alignment: Qt.AlignTop
                                        implicitWidth: 14
                                        implicitHeight: 14
                                        name: "record.circle.fill"
                                        color: OrvaneColor.systemRed
                                    }
                                    ColumnLayout {
                                        Layout.fillWidth: true
                                        spacing: OrvaneSpacing.xxSmall
                                        Text {
                                            Layout.fillWidth: true
                                            text: routineCard.modelData.name
                                            textFormat: Text.PlainText
                                            font: OrvaneFont.weighted(OrvaneFont.callout, Font.Medium)
                                            color: OrvaneColor.textPrimary
                                            elide: Text.ElideRight
                                            maximumLineCount: 1
                                        }
                                        // Two lines are kept free for the summary.
                                        Item {
                                            Layout.fillWidth: true
                                            implicitHeight: 2 * fontMetrics.lineSpacing + 2
                                            FontMetrics { id: fontMetrics; font: OrvaneFont.caption }
                                            Text {
                                                width: parent.width
                                                text: routineCard.modelData.summary
                                                textFormat: Text.PlainText
                                                font: OrvaneFont.caption
                                                color: OrvaneColor.textSecondary
                                                wrapMode: Text.WordWrap
                                                maximumLineCount: 2
                                                elide: Text.ElideRight
                                            }
                                        }
                                    }
                                }
                            }
                        }
                    }
                }

                OrvaneEmptyState {
                    objectName: "galleryError"
                    Layout.fillWidth: true
                    Layout.minimumHeight: 260
                    visible: root.page.galleryState === NewNotePaneModel.Error
                    icon: "wifi.exclamationmark"
                    title: qsTr("Kunne ikke hente malene")
                    message: root.page.galleryError
                    ctaLabel: qsTr("Prøv igjen")
                    onCtaTriggered: root.page.retryTemplates()
                }

                Item {
                    Layout.fillWidth: true
                    Layout.minimumHeight: 260
                    visible: root.page.galleryState === NewNotePaneModel.Waiting
                    Spinner { anchors.centerIn: parent; size: 32 }
                }

                OrvaneEmptyState {
                    objectName: "galleryEmpty"
                    Layout.fillWidth: true
                    Layout.minimumHeight: 260
                    visible: root.page.galleryState === NewNotePaneModel.Empty
                    icon: "doc.text"
                    title: qsTr("Ingen maler ennå")
                    message: qsTr("Legg til en mal fra biblioteket for å komme i gang.")
                    ctaLabel: qsTr("Bla i bibliotek")
                    onCtaTriggered: root.page.segment = NewNotePaneModel.Library
                }

                Repeater {
                    model: root.page.galleryState === NewNotePaneModel.Content ? root.page.gallery : null
                    delegate: ColumnLayout {
                        id: gallerySection
                        required property string title
                        required property var cards
                        Layout.fillWidth: true
                        spacing: OrvaneSpacing.medium
                        Text {
                            text: gallerySection.title
                            textFormat: Text.PlainText
                            font: OrvaneFont.headline
                            color: OrvaneColor.textPrimary
                        }
                        Flow {
                            Layout.fillWidth: true
                            spacing: OrvaneSpacing.large
                            Repeater {
                                model: gallerySection.cards
                                delegate: Item {
                                    id: thumb
                                    required property var modelData
                                    objectName: "template:" + modelData.name
                                    width: 150
                                    height: column.implicitHeight
                                    activeFocusOnTab: true
                                    Accessible.role: Accessible.Button
                                    Accessible.name: modelData.name
                                    Accessible.description: modelData.description
                                    Accessible.selected: modelData.isFavorite
                                    Accessible.onPressAction: root.page.pickTemplate(modelData.templateID)
                                    Keys.onReturnPressed: root.page.pickTemplate(modelData.templateID)
                                    Keys.onSpacePressed: root.page.pickTemplate(modelData.templateID)
                                    OrvaneToolTip {
                                        visible: thumbHover.hovered && modelData.description !== ""
                                        text: modelData.description
                                    }

                                    HoverHandler { id: thumbHover }
                                    TapHandler {
                                        acceptedButtons: Qt.LeftButton
                                        onTapped: root.page.pickTemplate(thumb.modelData.templateID)
                                    }
                                    TapHandler {
                                        acceptedButtons: Qt.RightButton
                                        onTapped: favoriteMenu.popup()
                                    }
                                    OrvaneMenu {
                                        id: favoriteMenu
                                        OrvaneMenuItem {
                                            text: thumb.modelData.isFavorite ? qsTr("Fjern favoritt") : qsTr("Merk som favoritt")
                                            onTriggered: root.page.toggleFavorite(thumb.modelData.templateID)
                                        }
                                    }

                                    Column {
                                        id: column
                                        width: parent.width
                                        spacing: OrvaneSpacing.small
                                        TemplateThumbnail {
                                            icon: thumb.modelData.icon
                                            category: thumb.modelData.category
                                            name: thumb.modelData.name
                                            isHovering: thumbHover.hovered
                                        }
                                        Column {
                                            width: parent.width
                                            spacing: OrvaneSpacing.xxSmall
                                            Text {
                                                width: parent.width
                                                text: thumb.modelData.name
                                                textFormat: Text.PlainText
                                                font: OrvaneFont.weighted(OrvaneFont.callout, Font.Medium)
                                                color: OrvaneColor.textPrimary
                                                elide: Text.ElideRight
                                                maximumLineCount: 1
                                            }
                                            Text {
                                                width: parent.width
                                                height: 3 * descriptionMetrics.lineSpacing
                                                text: thumb.modelData.description
                                                textFormat: Text.PlainText
                                                font: OrvaneFont.caption
                                                color: OrvaneColor.textSecondary
                                                wrapMode: Text.WordWrap
                                                maximumLineCount: 3
                                                elide: Text.ElideRight
                                                FontMetrics { id: descriptionMetrics; font: OrvaneFont.caption }
                                            }
                                        }
                                    }

                                    OrvaneIconButton {
                                        objectName: "favorite:" + thumb.modelData.name
                                        x: 96 - width - 5
                                        y: 5
                                        visible: thumb.modelData.isFavorite || thumbHover.hovered
                                        Accessible.name: thumb.modelData.isFavorite ? qsTr("Fjern favoritt") : qsTr("Merk som favoritt")
                                        OrvaneToolTip {
                                            visible: parent.hovered
                                            text: parent.Accessible.name
                                        }
                                        onClicked: root.page.toggleFavorite(thumb.modelData.templateID)
                                        contentItem: OrvaneIcon {
                                            implicitWidth: 10
                                            implicitHeight: 10
                                            name: thumb.modelData.isFavorite ? "star.fill" : "star"
                                            color: thumb.modelData.isFavorite ? OrvaneColor.warning : OrvaneColor.textSecondary
                                        }
                                        background: Item {}
                                    }
                                }
                            }
                        }
                    }
                }

                Item { implicitHeight: 0 }
            }
        }
    }

    ComposeAlert {
        title: qsTr("Kunne ikke oppdatere favoritten")
        message: root.page.favoriteError
        visible: root.page.favoriteError !== ""
        onDismissed: root.page.dismissFavoriteError()
    }

    readonly property bool narrow: width < commands.implicitWidth + 3 * OrvaneSpacing.medium + subtitleWidth.width
    TextMetrics { id: subtitleWidth; font: OrvaneFont.caption; text: root.subtitle }

    RowLayout {
        id: commands
        parent: root.narrow ? narrowSlot : header.actionArea
        // The header's row placed them; the slot does not.
        onParentChanged: if (parent === narrowSlot) { x = 0; y = 0 }
        spacing: OrvaneSpacing.small

        OrvaneSegmentedControl {
            objectName: "segmentPicker"
            readonly property var halves: [NewNotePaneModel.Mine, NewNotePaneModel.Library]
            labels: [qsTr("Mine maler"), qsTr("Bibliotek")]
            current: halves.indexOf(root.page.segment)
            onChosen: index => root.page.segment = halves[index]
        }
        OrvaneButton {
            objectName: "quickRecord"
            text: qsTr("Hurtigopptak")
            Accessible.name: qsTr("Hurtigopptak")
            OrvaneToolTip {
                visible: parent.hovered
                text: qsTr("Start et opptak nå — velg mal etterpå (Ctrl+R)")
            }
            leftPadding: OrvaneSpacing.medium + 18
            onClicked: root.page.quickRecord()
            OrvaneIcon {
                anchors.verticalCenter: parent.verticalCenter
                x: OrvaneSpacing.medium
                width: 14
                height: 14
                name: "record.circle.fill"
                color: OrvaneColor.systemRed
            }
        }
    }
}
