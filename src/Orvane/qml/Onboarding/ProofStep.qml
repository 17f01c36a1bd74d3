import QtQuick
import QtQuick.Layouts
import OrvaneDesign
import Orvane.Tray
import Orvane.Onboarding
import Orvane.Markdown

// The trial recording: the start button, the recording with its wave and
// time, then the note being made.
Item {
    id: root

    required property ProofStepModel step

    objectName: "proofStep"

    // intro
    ColumnLayout {
        objectName: "proofIntro"
        anchors.centerIn: parent
        width: Math.min(parent.width, 420)
        visible: root.step && root.step.face === ProofStepModel.Intro
        spacing: OrvaneSpacing.large

        Text {
            Layout.fillWidth: true
            text: root.step ? root.step.introText : ""
            Accessible.role: Accessible.StaticText
            Accessible.name: text
            wrapMode: Text.Wrap
            horizontalAlignment: Text.AlignHCenter
            font: OrvaneFont.body
            color: OrvaneColor.textSecondary
        }
        Text {
            objectName: "proofStartError"
            Layout.fillWidth: true
            Layout.maximumWidth: 360
            Layout.alignment: Qt.AlignHCenter
            visible: text.length > 0
            text: root.step ? root.step.startError : ""
            Accessible.role: Accessible.StaticText
            Accessible.name: text
            wrapMode: Text.Wrap
            horizontalAlignment: Text.AlignHCenter
            font: OrvaneFont.caption
            color: OrvaneColor.danger
        }
        Spinner {
            Layout.alignment: Qt.AlignHCenter
            visible: root.step && root.step.starting
            size: 24
        }
        TrayButton {
            objectName: "proofStartButton"
            Layout.alignment: Qt.AlignHCenter
            Layout.preferredWidth: 240
            visible: root.step && !root.step.starting
            text: qsTr("Start prøveopptak")
            iconName: "record.circle"
            prominent: true
            large: true
            record: true
            Accessible.name: text
            onClicked: root.step.start()
        }
    }

    // recording
    ColumnLayout {
        objectName: "proofRecording"
        anchors.centerIn: parent
        width: Math.min(parent.width, 480)
        visible: root.step && root.step.face === ProofStepModel.Recording
        spacing: OrvaneSpacing.large

        FlowWave {
            Layout.fillWidth: true
            Layout.preferredHeight: 64
            level: root.step ? root.step.level : 0
            paused: root.step ? root.step.paused : false
            dark: OrvaneColor.scheme === OrvaneColor.Dark
            Accessible.ignored: true
        }
        Text {
            objectName: "proofElapsed"
            Layout.alignment: Qt.AlignHCenter
            text: root.step ? root.step.elapsedText : ""
            font: OrvaneFont.title
            color: OrvaneColor.textPrimary
        }
        TrayButton {
            objectName: "proofStopButton"
            Layout.alignment: Qt.AlignHCenter
            Layout.preferredWidth: 160
            text: qsTr("Stopp")
            iconName: "stop.fill"
            prominent: true
            large: true
            record: true
            Accessible.name: text
            onClicked: root.step.stop()
        }
    }

    // result
    ColumnLayout {
        objectName: "proofResult"
        anchors.centerIn: parent
        width: Math.min(parent.width, 480)
        visible: root.step && root.step.face === ProofStepModel.Result
        spacing: OrvaneSpacing.large

        StatusPill {
            objectName: "proofBadge"
            Layout.alignment: Qt.AlignHCenter
            kind: root.step ? root.step.badge.kind : 0
            symbol: root.step ? root.step.badge.symbol : ""
            label: root.step ? root.step.badge.label : ""
        }
        MarkdownDocumentView {
            id: note
            objectName: "proofNote"
            Layout.fillWidth: true
            Layout.preferredHeight: Math.min(220, note.contentHeight)
            visible: root.step && root.step.noteReady
            document: MarkdownDocument {
                markdown: root.step ? root.step.noteMarkdown : ""
            }
        }
        Text {
            objectName: "proofFailure"
            Layout.fillWidth: true
            visible: text.length > 0
            text: root.step ? root.step.failureText : ""
            Accessible.role: Accessible.StaticText
            Accessible.name: text
            wrapMode: Text.Wrap
            horizontalAlignment: Text.AlignHCenter
            font: OrvaneFont.callout
            color: OrvaneColor.textSecondary
        }
        Text {
            objectName: "proofSlow"
            Layout.fillWidth: true
            visible: text.length > 0
            text: root.step ? root.step.slowText : ""
            Accessible.role: Accessible.StaticText
            Accessible.name: text
            wrapMode: Text.Wrap
            horizontalAlignment: Text.AlignHCenter
            font: OrvaneFont.callout
            color: OrvaneColor.textSecondary
        }
    }
}
