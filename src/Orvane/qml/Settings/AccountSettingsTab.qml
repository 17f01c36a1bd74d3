import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import OrvaneDesign
import Orvane.SignIn
import Orvane.Settings

// "Konto": behind the sign-in gate, who is signed in, the organisation and
// the sign-out. The rows exist only while the user works in an
// organisation without a recording starting, running or finishing.
Item {
    id: root

    required property AccountSettingsModel account

    // The form lives in the gate's own component; it reports its height.
    property real formHeight: 0

    implicitHeight: Math.max(260, formHeight)

    SignInGate {
        anchors.fill: parent
        app: root.account.app

        ColumnLayout {
            spacing: OrvaneSpacing.large
            visible: root.account.showsForm
            onImplicitHeightChanged: root.formHeight = implicitHeight
            Component.onCompleted: root.formHeight = implicitHeight

            SettingsSection {
                SettingsRow {
                    label: qsTr("E-post")
                    Item { Layout.fillWidth: true }
                    Text {
                        objectName: "accountEmail"
                        text: root.account.email
                        font: OrvaneFont.body
                        color: OrvaneColor.textSecondary
                        elide: Text.ElideMiddle
                        Layout.maximumWidth: 320
                    }
                }
                SettingsRow {
                    label: qsTr("Organisasjon")
                    Item { Layout.fillWidth: true }
                    Text {
                        objectName: "accountOrganisation"
                        visible: !root.account.hasOrganisationMenu
                        text: root.account.organisationName
                        font: OrvaneFont.body
                        color: OrvaneColor.textSecondary
                        elide: Text.ElideRight
                        Layout.maximumWidth: 320
                    }
                    OrvaneComboBox {
                        objectName: "organisationPicker"
                        visible: root.account.hasOrganisationMenu
                        model: root.account.organisationNames
                        currentIndex: root.account.organisationIndex
                        onActivated: index => {
                            root.account.chooseOrganisation(index)
                            currentIndex = Qt.binding(() => root.account.organisationIndex)
                        }
                        Accessible.name: qsTr("Organisasjon")
                        Layout.preferredWidth: 240
                    }
                }
            }

            SettingsSection {
                SettingsRow {
                    label: qsTr("Pålogging")
                    Item { Layout.fillWidth: true }
                    OrvaneButton {
                        objectName: "accountSignOut"
                        text: qsTr("Logg ut")
                        destructiveCommand: true
                        enabled: !root.account.signingOut
                        onClicked: root.account.signOut()
                    }
                }
                SettingsHelp { text: root.account.signOutHelp }

                ColumnLayout {
                    objectName: "accountSignOutConfirmation"
                    visible: root.account.confirmation !== ""
                    Layout.fillWidth: true
                    spacing: OrvaneSpacing.small
                    Text {
                        objectName: "accountConfirmationText"
                        Layout.fillWidth: true
                        text: root.account.confirmation
                        font: OrvaneFont.body
                        color: OrvaneColor.danger
                        wrapMode: Text.WordWrap
                    }
                    RowLayout {
                        Item { Layout.fillWidth: true }
                        OrvaneButton {
                            objectName: "accountCancelSignOut"
                            text: qsTr("Avbryt")
                            onClicked: root.account.cancelSignOut()
                        }
                        OrvaneButton {
                            objectName: "accountConfirmSignOut"
                            text: qsTr("Logg ut likevel")
                            destructive: true
                            onClicked: root.account.confirmSignOut()
                        }
                    }
                }
            }

            // The tab is at least 260 high: the rest stays below the form.
            Item { Layout.fillHeight: true }
        }
    }
}
