import QtQuick
import OrvaneDesign
import Orvane.SignIn

// The tray panel's word that the account has no organisation here, with the
// way to the web application and the way out.
Column {
    id: root

    property SignInModel model

    spacing: OrvaneSpacing.small

    Text {
        width: root.width
        text: root.model ? root.model.noAccessTitle : ""
        textFormat: Text.PlainText
        font: OrvaneFont.headline
        color: OrvaneColor.textPrimary
        wrapMode: Text.WordWrap
    }

    Text {
        width: root.width
        text: root.model ? root.model.noAccessMessage : ""
        textFormat: Text.PlainText
        font: OrvaneFont.caption
        color: OrvaneColor.textSecondary
        wrapMode: Text.WordWrap
    }

    Row {
        spacing: OrvaneSpacing.small

        OrvaneButton {
            objectName: "noAccessSectionOpenInBrowser"
            text: root.model ? root.model.openInBrowserLabel : ""
            onClicked: root.model.openInBrowser()
        }
        OrvaneButton {
            objectName: "noAccessSectionSignOut"
            text: root.model ? root.model.signOutLabel : ""
            onClicked: root.model.signOut()
        }
    }

    Text {
        width: root.width
        visible: text !== ""
        text: root.model ? root.model.signOutConfirmation : ""
        textFormat: Text.PlainText
        font: OrvaneFont.caption
        color: OrvaneColor.systemRed
        wrapMode: Text.WordWrap
    }

    OrvaneButton {
        objectName: "noAccessSectionConfirmSignOut"
        visible: root.model ? root.model.signOutConfirmation !== "" : false
        text: root.model ? root.model.confirmSignOutLabel : ""
        onClicked: root.model.confirmSignOut()
    }
}
