import QtQuick
import OrvaneDesign
import Orvane.SignIn

// Shows its content only while a user is signed in with an organisation;
// otherwise, filling its place, what the session phase asks for: the
// invitation to sign in, the wait for the browser, the missing access, or
// the choice of organisation. The content is built only while it shows.
//
//     SignInGate { app: appModel; NotesPage { } }
Item {
    id: root

    // The application model.
    property QtObject app
    // What the gate shows; hosts and tests read its state and texts.
    readonly property SignInModel model: gateModel
    default property Component content

    SignInModel {
        id: gateModel
        app: root.app
    }

    Loader {
        id: contentLoader
        objectName: "signInGateContent"
        anchors.fill: parent
        active: gateModel.showsContent
        sourceComponent: root.content
    }

    OrvaneEmptyState {
        objectName: "signInGateSignedOut"
        anchors.fill: parent
        visible: gateModel.surface === SignInModel.SignIn
        icon: "person.crop.circle.badge.exclamationmark"
        title: gateModel.gateTitle
        message: gateModel.gateMessage
        error: gateModel.signInError
        ctaLabel: gateModel.signInLabel
        onCtaTriggered: gateModel.signIn()
    }

    AuthBusyView {
        objectName: "signInGateWaiting"
        anchors.fill: parent
        visible: gateModel.surface === SignInModel.SigningIn
        text: gateModel.signingInText

        SignInWaitActions { model: gateModel }
    }

    OrvaneEmptyState {
        objectName: "signInGateNoAccess"
        anchors.fill: parent
        visible: gateModel.surface === SignInModel.NoAccess
        icon: "lock"
        title: gateModel.noAccessTitle
        message: gateModel.noAccessMessage
        // Only a sign-out held back for unsent audio has something to say.
        error: gateModel.signOutConfirmation

        OrvaneButton {
            objectName: "signInGateOpenInBrowser"
            text: gateModel.openInBrowserLabel
            onClicked: gateModel.openInBrowser()
        }
        OrvaneButton {
            objectName: "signInGateSignOut"
            text: gateModel.signOutLabel
            onClicked: gateModel.signOut()
        }
        OrvaneButton {
            objectName: "signInGateConfirmSignOut"
            visible: gateModel.signOutConfirmation !== ""
            text: gateModel.confirmSignOutLabel
            destructive: true
            onClicked: gateModel.confirmSignOut()
        }
    }

    Item {
        objectName: "signInGateOrgPicker"
        anchors.fill: parent
        visible: gateModel.surface === SignInModel.OrgPicking

        OrgPickerSection {
            anchors.centerIn: parent
            width: Math.min(360, parent.width - 2 * OrvaneSpacing.large)
            model: gateModel
        }
    }
}
