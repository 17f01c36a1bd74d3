import QtQuick
import QtQuick.Layouts
import OrvaneDesign
import Orvane.Onboarding

// The last page: where the application lives once the window is closed.
ColumnLayout {
    id: root

    required property MenuBarStepModel step

    objectName: "menuBarStep"
    spacing: OrvaneSpacing.large

    Item { Layout.fillHeight: true }
    OrvaneMark {
        Layout.alignment: Qt.AlignHCenter
        Layout.preferredWidth: 44
        Layout.preferredHeight: 44
        color: OrvaneColor.textPrimary
    }
    Text {
        objectName: "menuBarTitle"
        Layout.alignment: Qt.AlignHCenter
        text: root.step.title
        Accessible.role: Accessible.Heading
        Accessible.name: text
        font: OrvaneFont.title
        color: OrvaneColor.textPrimary
    }
    Text {
        objectName: "menuBarExplanation"
        Layout.alignment: Qt.AlignHCenter
        Layout.fillWidth: true
        Layout.maximumWidth: 420
        text: root.step.explanation
        Accessible.role: Accessible.StaticText
        Accessible.name: root.step.spokenExplanation
        textFormat: Text.StyledText
        wrapMode: Text.Wrap
        horizontalAlignment: Text.AlignHCenter
        font: OrvaneFont.body
        color: OrvaneColor.textSecondary
    }
    SurfaceCard {
        objectName: "pinHint"
        Layout.alignment: Qt.AlignHCenter
        Layout.fillWidth: true
        Layout.maximumWidth: 420
        implicitHeight: hint.implicitHeight + 2 * OrvaneSpacing.medium
        accessibleName: root.step.pinHint

        RowLayout {
            width: parent.width
            spacing: OrvaneSpacing.small
            OrvaneIcon {
                Layout.alignment: Qt.AlignTop
                name: "pin.fill"
                color: OrvaneColor.textSecondary
                width: 16
                height: 16
            }
            Text {
                id: hint
                Layout.fillWidth: true
                text: root.step.pinHint
                wrapMode: Text.Wrap
                font: OrvaneFont.caption
                color: OrvaneColor.textSecondary
            }
        }
    }
    Item { Layout.fillHeight: true }
}
