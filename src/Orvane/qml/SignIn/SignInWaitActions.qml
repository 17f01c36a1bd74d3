import QtQuick
import OrvaneDesign
import Orvane.SignIn

// "Avbryt" and "Prøv igjen" while the sign-in waits for the browser's return.
Row {
    id: root

    property SignInModel model

    visible: root.model !== null && root.model.canCancel
    spacing: OrvaneSpacing.small

    OrvaneButton {
        objectName: "signInWaitCancel"
        text: root.model ? root.model.cancelLabel : ""
        onClicked: root.model.cancelSignIn()
    }
    OrvaneButton {
        objectName: "signInWaitRetry"
        text: root.model ? root.model.retryLabel : ""
        onClicked: root.model.retrySignIn()
    }
}
