import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import OrvaneDesign
import Orvane.NoteDetail

// The transcript as speaker turns under a search bar, or its empty state.
Item {
    id: root

    required property TranscriptView transcript

    OrvaneEmptyState {
        objectName: "transcriptEmpty"
        anchors.fill: parent
        visible: !root.transcript.hasSegments
        icon: "text.bubble"
        title: qsTr("Ingen transkripsjon")
        message: qsTr("Dette opptaket har ingen transkripsjon ennå.")
    }

    Loader {
        anchors.fill: parent
        active: root.transcript.hasSegments
        sourceComponent: content
    }

    Component {
        id: content

        Item {
            Shortcut {
                sequence: "Ctrl+F"
                onActivated: searchField.forceActiveFocus()
            }

            Shortcut {
                sequence: "Shift+Return"
                enabled: previousButton.visible && previousButton.enabled && !searchField.activeFocus
                onActivated: previousButton.clicked()
            }

            // In a narrow column the match counter and the steps go under
            // the field, which keeps the width to show what is typed.
            GridLayout {
                id: searchBar
                readonly property bool narrow: width < 300
                anchors.left: parent.left
                anchors.right: parent.right
                anchors.leftMargin: OrvaneSpacing.medium
                anchors.rightMargin: OrvaneSpacing.medium
                y: OrvaneSpacing.small
                columns: narrow ? 1 : 2
                columnSpacing: OrvaneSpacing.small
                rowSpacing: OrvaneSpacing.xSmall

                OrvaneSearchField {
                    id: searchField
                    objectName: "transcriptSearch"
                    Layout.fillWidth: true
                    Layout.preferredWidth: 260
                    Layout.maximumWidth: searchBar.narrow ? Number.POSITIVE_INFINITY : 260
                    placeholderText: qsTr("Søk i transkript…")
                    Accessible.name: placeholderText
                    font: OrvaneFont.body
                    text: root.transcript.searchQuery
                    onTextEdited: root.transcript.searchQuery = text
                    Keys.onPressed: (event) => {
                        if (event.key !== Qt.Key_Return && event.key !== Qt.Key_Enter)
                            return
                        event.accepted = true
                        if (!(event.modifiers & Qt.ShiftModifier))
                            root.transcript.stepMatch(1)
                        else if (previousButton.visible && previousButton.enabled)
                            previousButton.clicked()
                    }
                }

                RowLayout {
                    Layout.fillWidth: true
                    visible: root.transcript.showsSearchNavigation || root.transcript.showsFollowButton
                    spacing: OrvaneSpacing.small

                    Text {
                        objectName: "matchCounter"
                        visible: root.transcript.showsSearchNavigation
                        text: root.transcript.counterText
                        textFormat: Text.PlainText
                        font: OrvaneFont.caption
                        color: OrvaneColor.textSecondary
                    }

                    Row {
                        visible: root.transcript.showsSearchNavigation
                        spacing: OrvaneSpacing.xxSmall

                        SearchBarButton {
                            id: previousButton
                            objectName: "previousMatch"
                            symbol: "chevron.up"
                            name: qsTr("Forrige treff")
                            enabled: root.transcript.canStepMatches
                            onClicked: root.transcript.stepMatch(-1)
                        }

                        SearchBarButton {
                            objectName: "nextMatch"
                            symbol: "chevron.down"
                            name: qsTr("Neste treff")
                            enabled: root.transcript.canStepMatches
                            onClicked: root.transcript.stepMatch(1)
                        }
                    }

                    Item {
                        Layout.fillWidth: true
                    }

                    SearchBarButton {
                        objectName: "followButton"
                        visible: root.transcript.showsFollowButton
                        symbol: "arrow.down.to.line"
                        name: qsTr("Følg avspilling")
                        onClicked: root.transcript.resumeFollowing()
                    }
                }
            }

            Rectangle {
                id: divider
                anchors.top: searchBar.bottom
                anchors.topMargin: OrvaneSpacing.small
                width: parent.width
                height: 1
                color: OrvaneColor.divider
            }

            ListView {
                id: list
                objectName: "transcriptList"
                anchors.top: divider.bottom
                anchors.left: parent.left
                anchors.right: parent.right
                anchors.bottom: parent.bottom
                clip: true
                model: root.transcript.rows
                topMargin: OrvaneSpacing.medium
                bottomMargin: OrvaneSpacing.medium
                boundsBehavior: Flickable.StopAtBounds
                ScrollBar.vertical: ScrollBar { policy: size < 1 ? ScrollBar.AlwaysOn : ScrollBar.AlwaysOff }

                Component.onCompleted: root.transcript.contentAppeared(list)
                Component.onDestruction: root.transcript.contentDisappeared()

                function centre(row) {
                    const from = contentY
                    positionViewAtIndex(row, ListView.Center)
                    const to = contentY
                    scrollAnimation.stop()
                    contentY = from
                    scrollAnimation.row = row
                    scrollAnimation.from = from
                    scrollAnimation.to = to
                    scrollAnimation.start()
                }

                NumberAnimation {
                    id: scrollAnimation
                    // Rows of unequal height are measured only once laid
                    // out, so the end of the way is settled on arrival.
                    property int row: -1
                    target: list
                    property: "contentY"
                    duration: 250
                    easing.type: Easing.InOutQuad
                    onFinished: list.positionViewAtIndex(row, ListView.Center)
                }

                Connections {
                    target: root.transcript
                    function onScrollRequested(row) { Qt.callLater(list.centre, row) }
                }

                // The row the view was sent to stays in sight when the window
                // is resized, until the user scrolls on their own.
                onHeightChanged: if (scrollAnimation.row >= 0 && !scrollAnimation.running)
                                     Qt.callLater(list.positionViewAtIndex, scrollAnimation.row, ListView.Center)
                onMovementStarted: scrollAnimation.row = -1

                delegate: Item {
                    id: segmentRow

                    required property string segmentID
                    required property string text
                    required property var highlights
                    required property bool startsTurn
                    required property bool firstTurn
                    required property string speakerName
                    required property int speakerSlot
                    required property string timeText
                    required property bool isActive
                    required property bool isCurrentMatch
                    required property bool isCitationFlash
                    required property bool tappable

                    readonly property real gap: startsTurn ? (firstTurn ? 0 : 20) : 4

                    objectName: "segment-" + segmentID
                    width: ListView.view.width
                    height: gap + block.height

                    Column {
                        id: block
                        x: OrvaneSpacing.medium
                        y: segmentRow.gap
                        width: Math.min(680, segmentRow.width - 2 * OrvaneSpacing.medium)
                        spacing: OrvaneSpacing.xSmallPlus

                        Row {
                            visible: segmentRow.startsTurn
                            spacing: OrvaneSpacing.small

                            SpeakerBadge {
                                anchors.verticalCenter: parent.verticalCenter
                                visible: segmentRow.speakerName !== ""
                                name: segmentRow.speakerName
                                slot: segmentRow.speakerSlot
                            }

                            Text {
                                anchors.verticalCenter: parent.verticalCenter
                                text: segmentRow.timeText
                                textFormat: Text.PlainText
                                font: OrvaneFont.caption
                                color: OrvaneColor.textSecondary
                            }
                        }

                        Item {
                            id: box
                            objectName: "segmentBox"
                            width: parent.width
                            height: body.implicitHeight + 6

                            Rectangle {
                                anchors.fill: parent
                                radius: OrvaneRadius.small
                                visible: segmentRow.isActive
                                color: OrvaneColor.withOpacity(OrvaneColor.accent, 0.10)
                            }

                            Rectangle {
                                anchors.fill: parent
                                radius: OrvaneRadius.small
                                visible: segmentRow.isCurrentMatch
                                color: OrvaneColor.withOpacity(OrvaneColor.accent, 0)
                                border.width: 1.5
                                border.color: OrvaneColor.accent
                            }

                            Rectangle {
                                objectName: "flash"
                                anchors.fill: parent
                                radius: OrvaneRadius.small
                                opacity: segmentRow.isCitationFlash ? 1 : 0
                                visible: opacity > 0
                                color: OrvaneColor.withOpacity(OrvaneColor.accent, 0.18)
                                border.width: 1.5
                                border.color: OrvaneColor.accent
                                Behavior on opacity { NumberAnimation { duration: 300; easing.type: Easing.OutCubic } }
                            }

                            // Under the text, which it marks.
                            TranscriptHighlight {
                                objectName: "segmentHighlight"
                                anchors.fill: body
                                document: body.textDocument
                                ranges: segmentRow.highlights
                                color: OrvaneColor.withOpacity(OrvaneColor.warning, 0.35)
                            }

                            TextEdit {
                                id: body
                                objectName: "segmentText"
                                x: 6
                                y: 3
                                width: parent.width - 12
                                readOnly: true
                                selectByMouse: true
                                wrapMode: TextEdit.Wrap
                                textFormat: TextEdit.PlainText
                                text: segmentRow.text
                                font: OrvaneFont.body
                                color: OrvaneColor.textPrimary
                                selectionColor: OrvaneColor.withOpacity(OrvaneColor.accent, 0.35)
                                selectedTextColor: OrvaneColor.textPrimary
                                Accessible.role: Accessible.StaticText
                                Accessible.name: segmentRow.text
                            }

                            // Above the text, so a click plays from here while
                            // a drag still selects the text below.
                            Item {
                                anchors.fill: parent
                                TapHandler {
                                    enabled: segmentRow.tappable
                                    onTapped: root.transcript.playFromSegment(segmentRow.segmentID)
                                }
                            }
                        }
                    }
                }
            }
        }
    }

    component SearchBarButton: AbstractButton {
        id: button
        property string symbol
        property string name
        implicitWidth: 22
        implicitHeight: 22
        focusPolicy: Qt.StrongFocus
        Accessible.name: button.name
        OrvaneToolTip {
            visible: parent.hovered
            text: button.name
        }
        contentItem: OrvaneIcon {
            name: button.symbol
            color: button.enabled ? OrvaneColor.textPrimary : OrvaneColor.tertiaryLabel
        }
        background: Rectangle {
            radius: OrvaneRadius.xSmall
            color: OrvaneColor.withOpacity(OrvaneColor.textPrimary, button.visualFocus ? 0.12 : 0)
        }
    }
}
