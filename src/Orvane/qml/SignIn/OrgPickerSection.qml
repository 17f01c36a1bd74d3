import QtQuick
import QtQuick.Layouts
import OrvaneDesign
import Orvane.SignIn

// The organisations the user may work in, one full-width row each in the
// order given; a click anywhere on a row picks it.
Column {
    id: root

    property SignInModel model

    spacing: OrvaneSpacing.small

    Text {
        width: root.width
        text: root.model ? root.model.pickerCaption : ""
        textFormat: Text.PlainText
        font: OrvaneFont.caption
        color: OrvaneColor.textSecondary
        wrapMode: Text.WordWrap
    }

    Repeater {
        model: root.model ? root.model.organisations : null

        delegate: OrvaneButton {
            id: row

            required property int index
            required property string organisationID
            required property string name
            required property string role
            required property bool hasRole

            objectName: "organisationRow-" + organisationID
            width: root.width
            text: name
            Accessible.name: hasRole ? name + ", " + role : name
            topPadding: OrvaneSpacing.small
            bottomPadding: OrvaneSpacing.small
            onClicked: root.model.chooseOrganisation(index)

            contentItem: RowLayout {
                spacing: OrvaneSpacing.small

                Column {
                    Layout.fillWidth: true
                    spacing: OrvaneSpacing.xxSmall

                    Text {
                        width: parent.width
                        text: row.name
                        textFormat: Text.PlainText
                        font: OrvaneFont.body
                        color: OrvaneColor.textPrimary
                        elide: Text.ElideRight
                    }
                    Text {
                        width: parent.width
                        visible: row.hasRole
                        text: row.role
                        textFormat: Text.PlainText
                        font: OrvaneFont.caption2
                        color: OrvaneColor.textSecondary
                        elide: Text.ElideRight
                    }
                }

                OrvaneIcon {
                    Layout.preferredWidth: OrvaneFont.caption.pixelSize
                    Layout.preferredHeight: OrvaneFont.caption.pixelSize
                    name: "chevron.right"
                    color: OrvaneColor.textSecondary
                }
            }
        }
    }
}
