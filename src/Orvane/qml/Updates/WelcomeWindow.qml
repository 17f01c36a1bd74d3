import QtQuick
import QtQuick.Layouts
import OrvaneDesign
import Orvane.SignIn
import Orvane.Updates

// The main window's whole content while the user is not yet working in an
// organisation: the application's icon and name over the one next step of
// the sign-in phase (sign in, wait for the browser, open the web
// application or sign out, pick an organisation), centred in the window.
Rectangle {
    id: root

    // The application model.
    property QtObject app
    // The window's shell model: without a tray, quitting is offered here,
    // as the sidebar that offers it is not shown before signing in.
    property QtObject shell
    readonly property SignInModel model: signIn

    objectName: "welcomeWindow"
    color: OrvaneColor.background

    SignInModel {
        id: signIn
        app: root.app
    }

    Loader {
        id: content
        objectName: "welcomeContent"
        anchors.centerIn: parent
        width: Math.max(0, Math.min(420, root.width - 2 * OrvaneSpacing.xxLarge))
        sourceComponent: {
            switch (signIn.surface) {
            case SignInModel.SignIn: return signInContent
            case SignInModel.SigningIn: return waitingContent
            case SignInModel.NoAccess: return noAccessContent
            case SignInModel.OrgPicking: return organisationContent
            default: return null
            }
        }
        onLoaded: appear.restart()

        NumberAnimation {
            id: appear
            target: content.item
            property: "opacity"
            from: 0
            to: 1
            duration: 250
            easing.type: Easing.OutCubic
        }
    }

    component WelcomeIcon: AppIcon {
        Layout.alignment: Qt.AlignHCenter
        Layout.preferredWidth: 88
        Layout.preferredHeight: 88
    }

    component TitleBlock: ColumnLayout {
        property string subtitle
        property string error

        Layout.fillWidth: true
        spacing: OrvaneSpacing.small

        Text {
            Layout.fillWidth: true
            horizontalAlignment: Text.AlignHCenter
            text: signIn.welcomeTitle
            textFormat: Text.PlainText
            font: OrvaneFont.title
            color: OrvaneColor.textPrimary
            wrapMode: Text.WordWrap
        }
        Text {
            objectName: "welcomeSubtitle"
            Layout.fillWidth: true
            horizontalAlignment: Text.AlignHCenter
            text: parent.subtitle
            textFormat: Text.PlainText
            font: OrvaneFont.body
            color: OrvaneColor.textSecondary
            wrapMode: Text.WordWrap
        }
        Text {
            objectName: "welcomeError"
            Layout.fillWidth: true
            visible: text !== ""
            horizontalAlignment: Text.AlignHCenter
            text: parent.error
            textFormat: Text.PlainText
            font: OrvaneFont.callout
            color: OrvaneColor.systemRed
            wrapMode: Text.WordWrap
        }
    }

    Component {
        id: signInContent

        ColumnLayout {
            spacing: OrvaneSpacing.xxLarge

            WelcomeIcon {}
            TitleBlock {
                subtitle: signIn.welcomeSubtitle
                error: signIn.signInError
            }
            OrvaneButton {
                objectName: "welcomeSignIn"
                Layout.alignment: Qt.AlignHCenter
                prominent: true
                topPadding: OrvaneSpacing.small
                bottomPadding: OrvaneSpacing.small
                leftPadding: OrvaneSpacing.xLarge
                rightPadding: OrvaneSpacing.xLarge
                text: signIn.signInLabel
                onClicked: signIn.signIn()
            }
        }
    }

    Component {
        id: waitingContent

        ColumnLayout {
            spacing: OrvaneSpacing.xxLarge

            WelcomeIcon {}
            TitleBlock {
                subtitle: signIn.welcomeWaitingText
            }
            Spinner {
                Layout.alignment: Qt.AlignHCenter
                size: OrvaneFont.title.pixelSize
            }
        }
    }

    Component {
        id: noAccessContent

        ColumnLayout {
            spacing: OrvaneSpacing.xxLarge

            WelcomeIcon {}
            TitleBlock {
                subtitle: signIn.noAccessMessage
                // Only a sign-out held back for unsent audio has something to say.
                error: signIn.signOutConfirmation
            }
            RowLayout {
                Layout.alignment: Qt.AlignHCenter
                spacing: OrvaneSpacing.medium

                OrvaneButton {
                    objectName: "welcomeOpenInBrowser"
                    text: signIn.openInBrowserLabel
                    onClicked: signIn.openInBrowser()
                }
                OrvaneButton {
                    objectName: "welcomeSignOut"
                    text: signIn.signOutLabel
                    onClicked: signIn.signOut()
                }
                OrvaneButton {
                    objectName: "welcomeConfirmSignOut"
                    visible: signIn.signOutConfirmation !== ""
                    text: signIn.confirmSignOutLabel
                    onClicked: signIn.confirmSignOut()
                }
            }
        }
    }

    Component {
        id: organisationContent

        ColumnLayout {
            spacing: OrvaneSpacing.xxLarge

            WelcomeIcon {}
            Text {
                Layout.fillWidth: true
                horizontalAlignment: Text.AlignHCenter
                text: signIn.pickerCaption
                textFormat: Text.PlainText
                font: OrvaneFont.heading
                color: OrvaneColor.textPrimary
                wrapMode: Text.WordWrap
            }
            OrgPickerSection {
                objectName: "welcomeOrgPicker"
                Layout.alignment: Qt.AlignHCenter
                Layout.preferredWidth: Math.min(360, parent.width)
                model: signIn
            }
        }
    }

    OrvaneButton {
        objectName: "welcomeQuit"
        anchors.horizontalCenter: parent.horizontalCenter
        anchors.bottom: parent.bottom
        anchors.bottomMargin: OrvaneSpacing.large
        visible: root.shell !== null && root.shell.showsApplicationCommands
        text: root.shell ? qsTr("Avslutt %1").arg(root.shell.windowTitle) : ""
        onClicked: root.shell.quit()
    }
}
