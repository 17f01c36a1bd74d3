import QtQuick
import OrvaneDesign

// The waiting view while a note is being prepared. After 180 seconds on
// screen it says that this takes longer than usual and offers a retry; the
// caller decides what a retry shows.
Item {
    id: root

    property string symbol
    property color tint: OrvaneColor.accent
    property string title
    property string subtitle

    signal retry()

    readonly property bool expired: timeout.expired
    readonly property real textWidth: Math.max(0, Math.min(380, width - 2 * OrvaneSpacing.large))

    implicitWidth: column.implicitWidth + 2 * OrvaneSpacing.large
    implicitHeight: column.implicitHeight + 2 * OrvaneSpacing.large

    PlaceholderTimeout {
        id: timeout
        active: root.visible
    }

    Column {
        id: column
        anchors.centerIn: parent
        spacing: OrvaneSpacing.medium

        OrvaneIcon {
            anchors.horizontalCenter: parent.horizontalCenter
            name: root.expired ? "clock.badge.exclamationmark" : root.symbol
            color: root.expired ? OrvaneColor.systemOrange : root.tint
            width: OrvaneFont.largeTitle.pixelSize * 1.25
            height: width
        }

        Column {
            anchors.horizontalCenter: parent.horizontalCenter
            spacing: OrvaneSpacing.xSmallPlus

            Row {
                anchors.horizontalCenter: parent.horizontalCenter
                spacing: OrvaneSpacing.small
                visible: !root.expired

                Spinner {
                    anchors.verticalCenter: parent.verticalCenter
                    size: OrvaneFont.headline.pixelSize
                }

                Text {
                    anchors.verticalCenter: parent.verticalCenter
                    width: Math.min(implicitWidth, root.textWidth - OrvaneFont.headline.pixelSize - OrvaneSpacing.small)
                    text: root.title
                    textFormat: Text.PlainText
                    font: OrvaneFont.headline
                    color: OrvaneColor.textPrimary
                    wrapMode: Text.WordWrap
                }
            }

            Text {
                anchors.horizontalCenter: parent.horizontalCenter
                width: Math.min(implicitWidth, root.textWidth)
                visible: !root.expired && root.subtitle !== ""
                text: root.subtitle
                textFormat: Text.PlainText
                font: OrvaneFont.callout
                color: OrvaneColor.textSecondary
                wrapMode: Text.WordWrap
                horizontalAlignment: Text.AlignHCenter
            }

            Text {
                anchors.horizontalCenter: parent.horizontalCenter
                width: Math.min(implicitWidth, root.textWidth)
                visible: root.expired
                text: qsTr("Dette tar lengre tid enn vanlig")
                font: OrvaneFont.headline
                color: OrvaneColor.textPrimary
                wrapMode: Text.WordWrap
                horizontalAlignment: Text.AlignHCenter
            }

            Text {
                anchors.horizontalCenter: parent.horizontalCenter
                width: Math.min(implicitWidth, root.textWidth)
                visible: root.expired
                text: qsTr("Du kan trygt gå videre — notatet dukker opp når det er klart. Eller prøv på nytt.")
                font: OrvaneFont.callout
                color: OrvaneColor.textSecondary
                wrapMode: Text.WordWrap
                horizontalAlignment: Text.AlignHCenter
            }
        }

        OrvaneButton {
            anchors.horizontalCenter: parent.horizontalCenter
            visible: root.expired
            text: qsTr("Prøv igjen")
            onClicked: root.retry()
        }
    }
}
