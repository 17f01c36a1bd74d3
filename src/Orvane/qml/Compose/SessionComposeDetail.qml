import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import OrvaneDesign
import Orvane.Compose
import Orvane.Forms
import Orvane.NoteDetail
import Orvane.Tray

// The detail of a session without notes: its title, the note types and
// fields, and the actions of its state (generate, resume or finish, retry
// or delete the source).
Item {
    id: root

    required property SessionComposeModel compose

    Component.onCompleted: root.compose.appear()
    // Picking another session hands this view the next session's model
    // without building the view again.
    onComposeChanged: if (root.compose) root.compose.appear()
    Component.onDestruction: if (root.compose) root.compose.disappear()

    component Heading: Text {
        font: OrvaneFont.headline
        color: OrvaneColor.textPrimary
    }

    component ErrorLine: Text {
        Layout.fillWidth: true
        visible: root.compose.actions.error !== ""
        text: root.compose.actions.error
        font: OrvaneFont.caption
        color: OrvaneColor.systemRed
        wrapMode: Text.WordWrap
    }

    component DiscardButton: OrvaneButton {
        objectName: "discardSource"
        enabled: !root.compose.actions.busy
        destructiveCommand: true
        text: qsTr("Slett kilden…")
        onClicked: root.compose.actions.requestDiscard()
    }

    component ActionButton: OrvaneButton {
        id: action
        property bool spinning: false
        leftPadding: action.spinning ? OrvaneSpacing.medium + 16 : OrvaneSpacing.medium
        Spinner {
            anchors.verticalCenter: parent.verticalCenter
            x: OrvaneSpacing.medium - 2
            visible: action.spinning
            color: action.foreground
        }
    }

    OrvaneEmptyState {
        objectName: "failureBlock"
        anchors.top: parent.top
        anchors.bottom: parent.bottom
        anchors.left: parent.left
        anchors.right: inspector.visible ? inspector.left : parent.right
        visible: root.compose.content === SessionComposeModel.Failure
        icon: "exclamationmark.triangle"
        title: root.compose.failure.title
        message: root.compose.failure.message
        error: root.compose.actions.error

        OrvaneButton {
            objectName: "retrySource"
            visible: root.compose.failure.offersRetry
            enabled: !root.compose.actions.busy
            prominent: true
            text: qsTr("Prøv igjen")
            Accessible.name: qsTr("Prøv igjen")
            onClicked: root.compose.failure.retry()
        }
        DiscardButton {}
    }

    OrvaneEmptyState {
        anchors.top: parent.top
        anchors.bottom: parent.bottom
        anchors.left: parent.left
        anchors.right: inspector.visible ? inspector.left : parent.right
        visible: root.compose.content === SessionComposeModel.EmptyRecording
        icon: "tray"
        title: root.compose.failure.emptyTitle
        message: root.compose.failure.emptyMessage
    }

    SessionLiveHeader {
        id: liveHeader
        app: root.compose ? root.compose.app : null
        sessionID: root.compose ? root.compose.sessionID : ""
    }

    ComposeTranscriptSource {
        id: transcriptSource
        compose: root.compose
    }

    // The transcript side panel: the same column as beside a note.
    Rectangle {
        id: inspector
        objectName: "transcriptPanel"
        anchors.right: parent.right
        anchors.top: parent.top
        anchors.bottom: parent.bottom
        // At most half the pane, and never so wide that the column beside it
        // goes under its footer's buttons: in the main window's default size
        // the pane is about 440 wide, and a fixed 340 left the templates a
        // word wide, drawn over this column.
        width: Math.min(Math.max(340, Math.min(420, root.width * 0.4)), Math.round(root.width / 2),
                        Math.max(0, root.width - composeColumn.Layout.minimumWidth))
        // Beside whichever block the pane shows, as the toolbar's toggle
        // opens it for each of them.
        visible: root.compose.transcript.shown
        color: OrvaneColor.surface

        Rectangle { width: 1; height: parent.height; color: OrvaneColor.divider }

        Loader {
            objectName: "transcriptContent"
            anchors.top: parent.top
            anchors.left: parent.left
            anchors.leftMargin: 1
            anchors.right: parent.right
            anchors.bottom: parent.bottom
            active: inspector.visible
            sourceComponent: TranscriptInspectorView { source: transcriptSource }
        }
    }

    ColumnLayout {
        id: composeColumn
        anchors.top: parent.top
        anchors.bottom: parent.bottom
        anchors.left: parent.left
        anchors.right: inspector.visible ? inspector.left : parent.right
        visible: root.compose.content === SessionComposeModel.Compose
        spacing: 0

        // Made anew each time it shows, so its time starts from zero.
        Loader {
            id: liveHeaderHost
            Layout.fillWidth: true
            Layout.preferredHeight: active && item ? item.implicitHeight : 0
            visible: active
            active: liveHeader.shown
            sourceComponent: Column {
                RecordingLiveHeader {
                    width: liveHeaderHost.width
                    live: liveHeader.live
                    microphones: liveHeader.microphones
                }
                Rectangle {
                    width: liveHeaderHost.width
                    height: 1
                    color: OrvaneColor.divider
                }
            }
        }

        // The session's head, as beside a note.
        SessionTitleHeader {
            Layout.fillWidth: true
            Layout.bottomMargin: OrvaneSpacing.smallPlus
            title: root.compose.header.titleDraft
            dateText: root.compose.header.dateText
            hasBadge: root.compose.header.badgeLabel !== ""
            badgeKind: root.compose.header.badgeKind
            badgeSymbol: root.compose.header.badgeSymbol
            badgeLabel: root.compose.header.badgeLabel
            originLabel: root.compose.header.originLabel
            originSymbol: root.compose.header.originSymbol
            saving: root.compose.header.titleStatus === SessionComposeHeader.Saving
            saveFailed: root.compose.header.titleStatus === SessionComposeHeader.Failed
            saveError: root.compose.header.titleError
            onTitleEdited: text => root.compose.header.titleDraft = text
            onSubmitted: root.compose.header.submitTitle()
        }

        Rectangle { Layout.fillWidth: true; implicitHeight: 1; color: OrvaneColor.divider }

        Item {
            Layout.fillWidth: true
            Layout.fillHeight: true
            visible: !root.compose.showsComposeColumn
        }

        ScrollView {
            id: scroll
            Layout.fillWidth: true
            Layout.fillHeight: true
            visible: root.compose.showsComposeColumn
            contentWidth: availableWidth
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
                    TemplateChooser { Layout.fillWidth: true; chooser: root.compose.templates.chooser }
                }

                ColumnLayout {
                    Layout.fillWidth: true
                    visible: root.compose.templates.showsDetails
                    spacing: OrvaneSpacing.small
                    Heading { text: qsTr("Detaljer") }

                    Rectangle {
                        objectName: "attachmentHint"
                        readonly property color tint: root.compose.templates.attachmentRequired ? OrvaneColor.systemOrange
                                                                                      : OrvaneColor.accent
                        Layout.fillWidth: true
                        visible: root.compose.templates.attachmentLabels.length > 0
                        implicitHeight: hintRow.implicitHeight + 24
                        radius: OrvaneRadius.medium
                        color: OrvaneColor.withOpacity(tint, 0.1)
                        RowLayout {
                            id: hintRow
                            x: 12
                            y: 12
                            width: parent.width - 24
                            spacing: OrvaneSpacing.smallPlus
                            OrvaneIcon {
                                Layout.alignment: Qt.AlignTop
                                implicitWidth: 14
                                implicitHeight: 14
                                name: "paperclip"
                                color: parent.parent.tint
                            }
                            ColumnLayout {
                                Layout.fillWidth: true
                                spacing: 3
                                Text {
                                    text: root.compose.templates.attachmentTitle
                                    font: OrvaneFont.weighted(OrvaneFont.callout, Font.DemiBold)
                                    color: hintRow.parent.tint
                                }
                                Text {
                                    Layout.fillWidth: true
                                    text: root.compose.templates.attachmentText
                                    textFormat: Text.PlainText
                                    font: OrvaneFont.caption
                                    color: OrvaneColor.textSecondary
                                    wrapMode: Text.WordWrap
                                }
                                OrvaneButton {
                                    objectName: "openWeb"
                                    Layout.topMargin: OrvaneSpacing.xxSmall
                                    text: qsTr("Åpne i web")
                                    Accessible.name: qsTr("Åpne i web")
                                    onClicked: root.compose.templates.openWeb()
                                }
                            }
                        }
                    }

                    SchemaFormView {
                        Layout.fillWidth: true
                        visible: !root.compose.templates.form.isEmpty
                        form: root.compose.templates.form
                    }
                }

                Item { implicitHeight: 0 }
            }
        }

        Rectangle { Layout.fillWidth: true; implicitHeight: 1; color: OrvaneColor.divider }

        // The generate footer.
        ColumnLayout {
            Layout.fillWidth: true
            Layout.leftMargin: OrvaneSpacing.xLarge
            Layout.rightMargin: OrvaneSpacing.xLarge
            Layout.topMargin: OrvaneSpacing.medium
            Layout.bottomMargin: OrvaneSpacing.medium
            visible: root.compose.footer === SessionComposeModel.Generate
            spacing: OrvaneSpacing.small

            RowLayout {
                Layout.fillWidth: true
                visible: root.compose.controls.blockReason !== ""
                spacing: OrvaneSpacing.xSmall
                OrvaneIcon {
                    Layout.alignment: Qt.AlignTop
                    Layout.topMargin: 1
                    implicitWidth: 12
                    implicitHeight: 12
                    name: "info.circle"
                    color: OrvaneColor.textSecondary
                }
                Text {
                    Layout.fillWidth: true
                    text: root.compose.controls.blockReason
                    font: OrvaneFont.caption
                    color: OrvaneColor.textSecondary
                    wrapMode: Text.WordWrap
                }
            }
            RowLayout {
                Layout.fillWidth: true
                visible: root.compose.controls.remainingText !== ""
                spacing: OrvaneSpacing.xSmall
                OrvaneIcon {
                    Layout.alignment: Qt.AlignTop
                    Layout.topMargin: 1
                    implicitWidth: 12
                    implicitHeight: 12
                    name: "exclamationmark.circle"
                    color: OrvaneColor.systemOrange
                }
                Text {
                    Layout.fillWidth: true
                    text: root.compose.controls.remainingText
                    font: OrvaneFont.caption
                    color: OrvaneColor.systemOrange
                    wrapMode: Text.WordWrap
                }
            }
            RowLayout {
                Layout.fillWidth: true
                spacing: OrvaneSpacing.smallPlus
                ActionButton {
                    objectName: "generate"
                    prominent: true
                    text: qsTr("Generer")
                    spinning: root.compose.actions.busy
                    enabled: root.compose.controls.canGenerate
                    Accessible.name: qsTr("Generer")
                    onClicked: {
                        root.forceActiveFocus()
                        root.compose.controls.generate()
                    }
                }
                Text {
                    visible: text !== ""
                    text: root.compose.controls.countText
                    font: OrvaneFont.caption
                    color: OrvaneColor.textSecondary
                }
                // The destructive command stands apart from the main action,
                // at the row's far end.
                Item { Layout.fillWidth: true }
                DiscardButton {}
            }
            ErrorLine {}
            Text {
                Layout.fillWidth: true
                text: qsTr("Notatet genereres i bakgrunnen og lagres automatisk i mappa di når det er klart.")
                font: OrvaneFont.caption2
                color: OrvaneColor.textSecondary
                wrapMode: Text.WordWrap
            }
        }

        // The paused footer: the recording controls.
        ColumnLayout {
            Layout.fillWidth: true
            Layout.leftMargin: OrvaneSpacing.xLarge
            Layout.rightMargin: OrvaneSpacing.xLarge
            Layout.topMargin: OrvaneSpacing.medium
            Layout.bottomMargin: OrvaneSpacing.medium
            visible: root.compose.footer === SessionComposeModel.Paused
            spacing: OrvaneSpacing.small

            Text {
                Layout.fillWidth: true
                visible: text !== ""
                text: root.compose.controls.pausedText
                font: OrvaneFont.caption
                color: OrvaneColor.textSecondary
                wrapMode: Text.WordWrap
            }
            RowLayout {
                Layout.fillWidth: true
                spacing: OrvaneSpacing.smallPlus
                ActionButton {
                    objectName: "compose-resume-recording"
                    visible: root.compose.controls.canResumeHere
                    prominent: true
                    text: qsTr("Fortsett")
                    spinning: root.compose.actions.busy
                    enabled: !root.compose.actions.busy
                    Accessible.name: qsTr("Fortsett")
                    onClicked: root.compose.controls.resume()
                }
                ActionButton {
                    objectName: "finishRecording"
                    visible: root.compose.controls.showsFinish
                    prominent: !root.compose.controls.canResumeHere
                    text: qsTr("Avslutt opptak")
                    spinning: root.compose.actions.busy
                    enabled: !root.compose.actions.busy
                    Accessible.name: qsTr("Avslutt opptak")
                    onClicked: root.compose.controls.finish()
                }
                // The destructive command stands apart from the main action,
                // at the row's far end.
                Item { Layout.fillWidth: true }
                DiscardButton {}
            }
            ErrorLine {}
        }
    }

    Popup {
        id: discardConfirm
        objectName: "discardConfirm"
        modal: true
        readonly property DialogAccess access: DialogAccess {
            popup: discardConfirm; name: discardTitle.text; description: discardMessage.text
        }
        Overlay.modal: Rectangle { color: OrvaneColor.scrim }
        focus: true
        anchors.centerIn: Overlay.overlay
        width: Math.min(420, root.width - 32)
        padding: OrvaneSpacing.xLarge
        visible: root.compose.actions.showDiscardConfirm
        closePolicy: Popup.CloseOnEscape
        onClosed: root.compose.actions.showDiscardConfirm = false
        background: Rectangle {
            radius: OrvaneRadius.large
            color: OrvaneColor.background
            border.color: OrvaneColor.border
        }
        contentItem: ColumnLayout {
            spacing: OrvaneSpacing.medium
            Text {
                id: discardTitle
                Layout.fillWidth: true
                text: qsTr("Slett kilden?")
                font: OrvaneFont.weighted(OrvaneFont.headline, Font.DemiBold)
                color: OrvaneColor.textPrimary
                wrapMode: Text.WordWrap
            }
            Text {
                id: discardMessage
                Layout.fillWidth: true
                text: root.compose.actions.discardMessage
                textFormat: Text.PlainText
                font: OrvaneFont.body
                color: OrvaneColor.textSecondary
                wrapMode: Text.WordWrap
            }
            RowLayout {
                Layout.alignment: Qt.AlignRight
                spacing: OrvaneSpacing.small
                OrvaneButton {
                    text: qsTr("Avbryt")
                    Accessible.name: qsTr("Avbryt")
                    onClicked: root.compose.actions.showDiscardConfirm = false
                }
                OrvaneButton {
                    objectName: "confirmDiscard"
                    text: qsTr("Slett")
                    Accessible.name: qsTr("Slett")
                    destructive: true
                    onClicked: root.compose.actions.confirmDiscard()
                }
            }
        }
    }
}
