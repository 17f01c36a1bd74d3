import QtQuick
import QtQuick.Layouts
import OrvaneDesign
import Orvane.Onboarding

// The sign-in page: one layout per session phase.
Item {
    id: root

    required property SignInStepModel step

    objectName: "signInStep"

    // signedOut
    ColumnLayout {
        objectName: "signedOutLayout"
        anchors.centerIn: parent
        width: Math.min(parent.width, 360)
        visible: root.step.layout === SignInStepModel.SignedOut
        spacing: OrvaneSpacing.medium

        Text {
            objectName: "signInError"
            Layout.fillWidth: true
            visible: text.length > 0
            text: root.step.errorText
            Accessible.role: Accessible.StaticText
            Accessible.name: text
            wrapMode: Text.Wrap
            horizontalAlignment: Text.AlignHCenter
            font: OrvaneFont.caption
            color: OrvaneColor.danger
        }
        OrvaneButton {
            objectName: "signInButton"
            Layout.alignment: Qt.AlignHCenter
            Layout.preferredWidth: 200
            text: qsTr("Logg inn")
            prominent: true
            onClicked: root.step.signIn()
        }
        Text {
            Layout.alignment: Qt.AlignHCenter
            text: qsTr("Pålogging åpnes i nettleseren.")
            Accessible.role: Accessible.StaticText
            Accessible.name: text
            font: OrvaneFont.caption
            color: OrvaneColor.textSecondary
        }
    }

    // signingIn
    ColumnLayout {
        objectName: "signingInLayout"
        anchors.centerIn: parent
        visible: root.step.layout === SignInStepModel.SigningIn
        spacing: OrvaneSpacing.small

        Spinner {
            Layout.alignment: Qt.AlignHCenter
            color: OrvaneColor.textSecondary
            size: 20
        }
        Text {
            Layout.alignment: Qt.AlignHCenter
            text: qsTr("Åpner pålogging …")
            Accessible.role: Accessible.StaticText
            Accessible.name: text
            font: OrvaneFont.callout
            color: OrvaneColor.textSecondary
        }
        // While the browser has not come back: give up, or open it again.
        RowLayout {
            Layout.alignment: Qt.AlignHCenter
            Layout.topMargin: OrvaneSpacing.xSmall
            visible: root.step.canCancel
            spacing: OrvaneSpacing.small
            OrvaneButton { objectName: "cancelSignInButton"; text: qsTr("Avbryt"); onClicked: root.step.cancelSignIn() }
            OrvaneButton { objectName: "retrySignInButton"; text: qsTr("Prøv igjen"); onClicked: root.step.retrySignIn() }
        }
    }

    // orgPicking
    ColumnLayout {
        objectName: "orgPickingLayout"
        anchors.centerIn: parent
        width: Math.min(parent.width, 360)
        visible: root.step.layout === SignInStepModel.OrgPicking
        spacing: OrvaneSpacing.medium

        Text {
            objectName: "orgPickingHeading"
            text: qsTr("Velg organisasjon")
            Accessible.role: Accessible.Heading
            Accessible.name: text
            font: OrvaneFont.headline
            color: OrvaneColor.textPrimary
        }
        Repeater {
            model: root.step.organisations
            SurfaceCard {
                id: row
                required property int index
                required property string name
                required property string role
                required property bool hasRole
                objectName: "organisationRow" + index
                Layout.fillWidth: true
                clickable: true
                accessibleName: row.hasRole ? row.name + ", " + row.role : row.name
                onClicked: root.step.chooseOrganisation(row.index)

                RowLayout {
                    width: parent.width
                    ColumnLayout {
                        spacing: OrvaneSpacing.xxSmall
                        Layout.fillWidth: true
                        Text {
                            Layout.fillWidth: true
                            text: row.name
                            textFormat: Text.PlainText
                            font: OrvaneFont.title
                            color: OrvaneColor.textPrimary
                            elide: Text.ElideRight
                        }
                        Text {
                            Layout.fillWidth: true
                            visible: row.hasRole
                            text: row.role
                            textFormat: Text.PlainText
                            font: OrvaneFont.caption2
                            color: OrvaneColor.textSecondary
                            elide: Text.ElideRight
                        }
                    }
                    OrvaneIcon { name: "chevron.right"; color: OrvaneColor.textSecondary; width: 14; height: 14 }
                }
            }
        }
    }

    // noAccess
    ColumnLayout {
        objectName: "noAccessLayout"
        anchors.centerIn: parent
        width: Math.min(parent.width, 360)
        visible: root.step.layout === SignInStepModel.NoAccess
        spacing: OrvaneSpacing.medium

        Text {
            Layout.alignment: Qt.AlignHCenter
            text: qsTr("Ingen tilgang")
            Accessible.role: Accessible.Heading
            Accessible.name: text
            font: OrvaneFont.headline
            color: OrvaneColor.textPrimary
        }
        Text {
            Layout.fillWidth: true
            text: root.step.noAccessMessage
            Accessible.role: Accessible.StaticText
            Accessible.name: text
            wrapMode: Text.Wrap
            horizontalAlignment: Text.AlignHCenter
            font: OrvaneFont.callout
            color: OrvaneColor.textSecondary
        }
        RowLayout {
            Layout.alignment: Qt.AlignHCenter
            spacing: OrvaneSpacing.small
            OrvaneButton { objectName: "openInBrowserButton"; text: qsTr("Åpne i nettleser"); onClicked: root.step.openInBrowser() }
            OrvaneButton { objectName: "signOutButton"; text: qsTr("Logg ut"); onClicked: root.step.signOut() }
        }
    }

    // ready
    ColumnLayout {
        objectName: "readyLayout"
        anchors.centerIn: parent
        visible: root.step.layout === SignInStepModel.Ready
        spacing: OrvaneSpacing.small

        StatusPill {
            Layout.alignment: Qt.AlignHCenter
            kind: StatusBadgeStyle.Done
            symbol: "checkmark"
            label: qsTr("Logget inn")
        }
        Text {
            objectName: "userLine"
            Layout.alignment: Qt.AlignHCenter
            text: root.step.userLine
            Accessible.role: Accessible.StaticText
            Accessible.name: text
            font: OrvaneFont.body
            color: OrvaneColor.textPrimary
        }
        Text {
            objectName: "organisationLine"
            Layout.alignment: Qt.AlignHCenter
            text: root.step.organisationLine
            Accessible.role: Accessible.StaticText
            Accessible.name: text
            font: OrvaneFont.caption
            color: OrvaneColor.textSecondary
        }
    }

    // recording, startingRecording, finishing
    ColumnLayout {
        objectName: "recordingLayout"
        anchors.centerIn: parent
        width: Math.min(parent.width, 360)
        visible: root.step.layout === SignInStepModel.Recording
        spacing: OrvaneSpacing.medium

        OrvaneIcon {
            Layout.alignment: Qt.AlignHCenter
            name: "record.circle"
            color: OrvaneColor.systemRed
            width: 32
            height: 32
        }
        Text {
            Layout.fillWidth: true
            text: qsTr("Et opptak pågår. Du kan fullføre det først, eller fortsette introduksjonen — opptaket fortsetter i bakgrunnen.")
            Accessible.role: Accessible.StaticText
            Accessible.name: text
            wrapMode: Text.Wrap
            horizontalAlignment: Text.AlignHCenter
            font: OrvaneFont.callout
            color: OrvaneColor.textSecondary
        }
    }
}
