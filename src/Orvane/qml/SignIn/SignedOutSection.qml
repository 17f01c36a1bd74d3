import QtQuick
import OrvaneDesign
import Orvane.SignIn

// The tray panel's invitation to sign in, with the reason the last sign-in
// failed, when there is one.
Column {
    id: root

    property SignInModel model

    spacing: OrvaneSpacing.small

    Text {
        width: root.width
        text: root.model ? root.model.signedOutHeadline : ""
        textFormat: Text.PlainText
        font: OrvaneFont.caption
        color: OrvaneColor.textSecondary
        wrapMode: Text.WordWrap
    }

    Text {
        width: root.width
        text: root.model ? root.model.signedOutHint : ""
        textFormat: Text.PlainText
        font: OrvaneFont.caption2
        color: OrvaneColor.textSecondary
        wrapMode: Text.WordWrap
    }

    Text {
        objectName: "signedOutSectionError"
        width: root.width
        visible: text !== ""
        text: root.model ? root.model.signInError : ""
        textFormat: Text.PlainText
        font: OrvaneFont.caption
        color: OrvaneColor.systemRed
        wrapMode: Text.WordWrap
        maximumLineCount: 3
        elide: Text.ElideRight
    }

    OrvaneButton {
        objectName: "signedOutSectionSignIn"
        width: root.width
        prominent: true
        text: root.model ? root.model.signInLabel : ""
        onClicked: root.model.signIn()
    }
}
