import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import OrvaneDesign
import Orvane.Sharing

// The sharing popover of one note, 340 wide.
Pane {
    id: panel

    required property SharePanelModel share
    // The panel's own state, made with it (SharePanelModel.forPanel); it
    // reads only while the panel is on screen.
    property SharePanelModel shownShare: null
    property bool onScreen: false

    function showShare() {
        if (shownShare === share)
            return
        if (shownShare)
            shownShare.disappear()
        shownShare = share
        if (shownShare)
            shownShare.appear()
    }

    Component.onCompleted: {
        onScreen = true
        showShare()
    }
    Component.onDestruction: {
        if (shownShare)
            shownShare.disappear()
    }
    onShareChanged: {
        if (onScreen)
            showShare()
    }

    width: 340
    padding: OrvaneSpacing.large
    background: Rectangle {
        color: OrvaneColor.surface
        radius: OrvaneRadius.medium
        border.color: OrvaneColor.border
    }

    ColumnLayout {
        width: parent.width
        spacing: 14
        enabled: !panel.share.busy

        Text {
            text: qsTr("Del notatet")
            font: OrvaneFont.headline
            color: OrvaneColor.textPrimary
        }

        OrvaneEmptyState {
            Layout.fillWidth: true
            Layout.minimumHeight: 120
            visible: panel.share.loadFailed
            icon: "wifi.exclamationmark"
            title: qsTr("Kunne ikke hente delinger")
            message: qsTr("Sjekk nettforbindelsen og prøv igjen.")
            ctaLabel: qsTr("Prøv igjen")
            onCtaTriggered: panel.share.retry()
        }

        Item {
            Layout.fillWidth: true
            Layout.minimumHeight: 120
            visible: !panel.share.loadFailed && !panel.share.loaded
            Spinner { anchors.centerIn: parent }
        }

        ColumnLayout {
            Layout.fillWidth: true
            visible: panel.share.loaded
            spacing: 14

            ColumnLayout {
                Layout.fillWidth: true
                visible: panel.share.canShareInternally
                spacing: OrvaneSpacing.xSmallPlus

                OrvaneSearchField {
                    id: search
                    objectName: "shareSearch"
                    Layout.fillWidth: true
                    placeholderText: qsTr("Del med person eller gruppe…")
                    Accessible.name: placeholderText
                    text: panel.share.searchText
                    onTextEdited: panel.share.searchText = text
                }

                Repeater {
                    model: panel.share.offeredTargets

                    OrvaneListRow {
                        required property var modelData
                        objectName: "target-" + modelData.id
                        Layout.fillWidth: true
                        leftPadding: OrvaneSpacing.xSmall
                        rightPadding: OrvaneSpacing.xSmall
                        Accessible.name: modelData.name
                        onClicked: panel.share.addTarget(modelData.id)

                        contentItem: RowLayout {
                            spacing: OrvaneSpacing.small
                            ShareAvatar { isGroup: modelData.isGroup; initials: modelData.initials }
                            Column {
                                Layout.fillWidth: true
                                spacing: 1
                                Text {
                                    width: parent.width
                                    text: modelData.name
                                    textFormat: Text.PlainText
                                    font: OrvaneFont.body
                                    color: OrvaneColor.textPrimary
                                    elide: Text.ElideRight
                                }
                                Text {
                                    width: parent.width
                                    visible: modelData.email !== ""
                                    text: modelData.email
                                    textFormat: Text.PlainText
                                    font: OrvaneFont.caption
                                    color: OrvaneColor.textSecondary
                                    elide: Text.ElideRight
                                }
                            }
                        }
                    }
                }
            }

            Row {
                visible: !panel.share.canShareInternally
                spacing: OrvaneSpacing.xSmall
                OrvaneIcon {
                    anchors.verticalCenter: parent.verticalCenter
                    name: "building.2"
                    color: OrvaneColor.textSecondary
                    width: 12
                    height: 12
                }
                Text {
                    text: qsTr("Intern deling er slått av av organisasjonen din.")
                    font: OrvaneFont.caption
                    color: OrvaneColor.textSecondary
                }
            }

            ColumnLayout {
                Layout.fillWidth: true
                visible: panel.share.people.length > 0
                spacing: OrvaneSpacing.xSmallPlus

                Text {
                    text: qsTr("Har tilgang")
                    font: OrvaneFont.caption
                    color: OrvaneColor.textSecondary
                }

                Repeater {
                    model: panel.share.people

                    RowLayout {
                        required property var modelData
                        objectName: "person-" + modelData.shareID
                        Layout.fillWidth: true
                        spacing: OrvaneSpacing.small

                        ShareAvatar { isGroup: modelData.isGroup; initials: modelData.initials }
                        Text {
                            Layout.fillWidth: true
                            text: modelData.name
                            textFormat: Text.PlainText
                            font: OrvaneFont.body
                            color: OrvaneColor.textPrimary
                            elide: Text.ElideRight
                        }
                        PermissionMenu {
                            labels: panel.share.permissionLabels
                            current: modelData.permission
                            onChosen: index => panel.share.setPermission(modelData.shareID, index, modelData.permission)
                        }
                        OrvaneIconButton {
                            objectName: "remove-" + modelData.shareID
                            Accessible.name: qsTr("Fjern tilgang")
                            OrvaneToolTip {
                                visible: parent.hovered
                                text: qsTr("Fjern tilgang")
                            }
                            onClicked: panel.share.removeShare(modelData.shareID)
                            contentItem: OrvaneIcon {
                                name: "xmark.circle.fill"
                                color: OrvaneColor.textTertiary
                                width: 14
                                height: 14
                            }
                        }
                    }
                }
            }

            Rectangle {
                Layout.fillWidth: true
                implicitHeight: 1
                color: OrvaneColor.divider
            }

            RowLayout {
                Layout.fillWidth: true
                visible: panel.share.showsOrgSection
                Column {
                    Layout.fillWidth: true
                    spacing: 1
                    Text { text: qsTr("Del med organisasjonen"); font: OrvaneFont.body; color: OrvaneColor.textPrimary }
                    Text { text: qsTr("Alle i organisasjonen kan se notatet"); font: OrvaneFont.caption; color: OrvaneColor.textSecondary }
                }
                OrvaneSwitch {
                    objectName: "orgSwitch"
                    checked: panel.share.orgShared
                    enabled: panel.share.orgSwitchEnabled
                    Accessible.name: qsTr("Del med organisasjonen")
                    onToggled: panel.share.setOrgShare(checked)
                }
            }

            RowLayout {
                Layout.fillWidth: true
                visible: panel.share.orgShared
                spacing: OrvaneSpacing.small
                Text { text: qsTr("Tilgang"); font: OrvaneFont.caption; color: OrvaneColor.textSecondary }
                Item { Layout.fillWidth: true }
                PermissionMenu {
                    labels: panel.share.permissionLabels
                    current: panel.share.orgPermission
                    onChosen: index => panel.share.setPermission(panel.share.orgShareID, index, panel.share.orgPermission)
                }
            }

            RowLayout {
                Layout.fillWidth: true
                Column {
                    Layout.fillWidth: true
                    spacing: 1
                    Text { text: qsTr("Offentlig lenke"); font: OrvaneFont.body; color: OrvaneColor.textPrimary }
                    Text { text: panel.share.publicSubtitle; font: OrvaneFont.caption; color: OrvaneColor.textSecondary }
                }
                OrvaneSwitch {
                    objectName: "publicSwitch"
                    visible: panel.share.showsPublicSwitch
                    checked: panel.share.publicShared
                    Accessible.name: qsTr("Offentlig lenke")
                    onToggled: panel.share.setPublicShare(checked)
                }
            }

            RowLayout {
                Layout.fillWidth: true
                visible: panel.share.showsExpiryRow
                spacing: OrvaneSpacing.small
                Text { text: qsTr("Utløper"); font: OrvaneFont.caption; color: OrvaneColor.textSecondary }
                OrvaneComboBox {
                    objectName: "expiryPicker"
                    model: panel.share.expiryLabels
                    currentIndex: panel.share.expiryIndex
                    displayText: panel.share.expiryLabel
                    font: OrvaneFont.caption
                    Accessible.name: qsTr("Utløper")
                    onActivated: index => panel.share.setExpiry(index)
                }
                Item { Layout.fillWidth: true }
            }

            Rectangle {
                Layout.fillWidth: true
                objectName: "publicLinkRow"
                visible: panel.share.showsLinkRow
                implicitHeight: linkRow.implicitHeight + 2 * OrvaneSpacing.small
                radius: OrvaneRadius.small
                color: Qt.rgba(OrvaneColor.quaternaryLabel.r, OrvaneColor.quaternaryLabel.g, OrvaneColor.quaternaryLabel.b,
                               OrvaneColor.quaternaryLabel.a * 0.5)

                RowLayout {
                    id: linkRow
                    anchors.fill: parent
                    anchors.margins: OrvaneSpacing.small
                    spacing: OrvaneSpacing.small
                    Text {
                        objectName: "publicLink"
                        Layout.fillWidth: true
                        text: panel.share.publicLink
                        textFormat: Text.PlainText
                        font.family: "monospace"
                        font.pixelSize: OrvaneFont.caption.pixelSize
                        color: OrvaneColor.textSecondary
                        elide: Text.ElideMiddle
                    }
                    OrvaneButton {
                        text: panel.share.copied ? qsTr("Kopiert!") : qsTr("Kopier")
                        font: OrvaneFont.caption
                        onClicked: panel.share.copyLink()
                    }
                }
            }

            Row {
                visible: panel.share.errorMessage !== ""
                spacing: OrvaneSpacing.xSmall
                OrvaneIcon {
                    anchors.verticalCenter: parent.verticalCenter
                    name: "exclamationmark.triangle.fill"
                    color: OrvaneColor.systemOrange
                    width: 12
                    height: 12
                }
                Text {
                    text: panel.share.errorMessage
                    font: OrvaneFont.caption
                    color: OrvaneColor.systemOrange
                }
            }
        }
    }
}
