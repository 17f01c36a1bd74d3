import QtQuick
import OrvaneDesign
import Orvane.SignIn

// The tray panel's lines while the browser sign-in runs: the wait, and while
// the browser has not come back, a way to give up or to open it again.
Column {
    id: root

    property SignInModel model

    spacing: OrvaneSpacing.small

    Row {
        spacing: OrvaneSpacing.small

        Spinner {
            anchors.verticalCenter: parent.verticalCenter
            size: OrvaneFont.body.pixelSize
        }

        Text {
            anchors.verticalCenter: parent.verticalCenter
            text: root.model ? root.model.signingInText : ""
            textFormat: Text.PlainText
            font: OrvaneFont.body
            color: OrvaneColor.textPrimary
        }
    }

    SignInWaitActions {
        model: root.model
    }
}
