import QtQuick
import QtQuick.Controls
import OrvaneDesign
import Orvane.NoteDetail

// Play and pause, position, scrubber, length and download of the session's
// audio, with one error line under them.
Item {
    id: root

    required property AudioPlayerBar bar
    // Its window shows the player while the window is open (a minimised one
    // still counts: its audio is one click away). The player outlives this
    // bar, so closing the column that holds the bar, or showing the sources
    // in it, leaves the audio playing: the window is what the bar is told of.
    readonly property var shownIn: Window.window
    readonly property bool shown: shownIn !== null && Window.visibility !== Window.Hidden

    // The bar and window last told, so that a bar this view stops showing
    // hears it.
    property AudioPlayerBar toldBar: null
    property var toldWindow: null

    function tellShown() {
        if (toldBar && (toldBar !== bar || toldWindow !== shownIn))
            toldBar.setShownBy(toldWindow, false)
        toldBar = bar
        toldWindow = shownIn
        if (bar && shownIn)
            bar.setShownBy(shownIn, shown)
    }

    onShownChanged: tellShown()
    onShownInChanged: tellShown()
    onBarChanged: tellShown()
    Component.onCompleted: tellShown()

    implicitHeight: row.height + error.height

    Row {
        id: row
        width: parent.width
        // Tighter in a column squeezed beside a narrow pane, so the download
        // button stays inside it.
        spacing: root.width < 240 ? OrvaneSpacing.small : OrvaneSpacing.medium

        AbstractButton {
            id: playButton
            objectName: "playButton"
            anchors.verticalCenter: parent.verticalCenter
            width: 22
            height: 22
            enabled: root.bar?.playEnabled ?? false
            focusPolicy: Qt.StrongFocus
            Accessible.name: root.bar?.playName ?? ""
            onClicked: if (root.bar) root.bar.togglePlay()
            contentItem: OrvaneIcon {
                name: root.bar?.playSymbol ?? "play.fill"
                color: playButton.enabled ? OrvaneColor.textPrimary : OrvaneColor.tertiaryLabel
            }
        }

        Text {
            id: positionLabel
            objectName: "positionText"
            anchors.verticalCenter: parent.verticalCenter
            text: root.bar?.positionText ?? ""
            font: OrvaneFont.caption
            color: OrvaneColor.textSecondary
        }

        OrvaneSlider {
            id: scrubber
            objectName: "scrubber"
            anchors.verticalCenter: parent.verticalCenter
            width: Math.max(40, root.width - playButton.width - positionLabel.width - lengthLabel.width
                                - downloadButton.width - 4 * row.spacing)
            from: 0
            to: root.bar?.upperBound ?? 0.1
            value: root.bar?.shownPosition ?? 0
            Accessible.name: qsTr("Posisjon")
            onMoved: if (root.bar) root.bar.scrub(value)
            onPressedChanged: if (root.bar) root.bar.setScrubbing(pressed)
        }

        Text {
            id: lengthLabel
            anchors.verticalCenter: parent.verticalCenter
            text: root.bar?.lengthText ?? ""
            font: OrvaneFont.caption
            color: OrvaneColor.textSecondary
        }

        AudioDownloadButton {
            id: downloadButton
            objectName: "downloadButton"
            anchors.verticalCenter: parent.verticalCenter
            download: root.bar?.download ?? null
        }
    }

    Text {
        id: error
        objectName: "playerError"
        anchors.top: row.bottom
        x: 34
        width: parent.width - x
        height: text === "" ? 0 : implicitHeight
        text: root.bar?.errorText ?? ""
        textFormat: Text.PlainText
        font: OrvaneFont.caption
        color: OrvaneColor.textSecondary
        elide: Text.ElideRight
    }
}
