import QtQuick
import OrvaneDesign
import Orvane.SignIn

// The tray panel's line while the browser sign-in runs; it offers nothing.
Row {
    id: root

    property SignInModel model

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
