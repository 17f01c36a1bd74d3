import QtQuick
import QtQuick.Layouts
import OrvaneDesign
import Orvane.Onboarding

// The setup window's content: the steps with the progress, the page of the
// current step and the buttons that move between them.
Item {
    id: root

    required property OnboardingWindowModel onboarding

    objectName: "onboardingView"

    Rectangle {
        anchors.fill: parent
        gradient: Gradient {
            orientation: Gradient.Vertical
            GradientStop { position: 0.0; color: OrvaneColor.canvas }
            GradientStop { position: 1.0; color: OrvaneColor.background }
        }
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        StepHeader {
            Layout.fillWidth: true
            Layout.leftMargin: OrvaneSpacing.xxLarge
            Layout.rightMargin: OrvaneSpacing.xxLarge
            Layout.topMargin: OrvaneSpacing.xxLarge
            Layout.bottomMargin: OrvaneSpacing.large
            steps: root.onboarding.steps
        }

        Loader {
            id: page
            objectName: "stepPage"
            Layout.fillWidth: true
            Layout.fillHeight: true
            Layout.leftMargin: OrvaneSpacing.xxLarge
            Layout.rightMargin: OrvaneSpacing.xxLarge
            sourceComponent: [welcome, signIn, permissions, preferences, proof, menuBar][root.onboarding.currentStep]

            opacity: 1
            onSourceComponentChanged: fade.restart()
            NumberAnimation on opacity { id: fade; from: 0; to: 1; duration: 180; easing.type: Easing.InOutQuad }
        }

        RowLayout {
            Layout.fillWidth: true
            Layout.margins: OrvaneSpacing.xxLarge
            spacing: OrvaneSpacing.small

            OrvaneButton {
                objectName: "backButton"
                text: qsTr("Tilbake")
                visible: root.onboarding.backVisible
                onClicked: root.onboarding.back()
            }
            Item { Layout.fillWidth: true }
            OrvaneButton {
                objectName: "skipButton"
                text: qsTr("Hopp over")
                visible: root.onboarding.skipVisible
                flat: true
                onClicked: root.onboarding.skip()
            }
            OrvaneButton {
                objectName: "primaryButton"
                text: root.onboarding.primaryLabel
                prominent: true
                enabled: root.onboarding.primaryEnabled
                onClicked: root.onboarding.advance()
            }
        }
    }

    // Return advances, Escape skips and Ctrl+Left goes back, wherever the
    // focus is in the window.
    Shortcut {
        sequences: ["Return", "Enter"]
        onActivated: root.onboarding.advance()
    }
    Shortcut {
        sequence: "Escape"
        onActivated: root.onboarding.skip()
    }
    Shortcut {
        sequence: "Ctrl+Left"
        onActivated: root.onboarding.back()
    }

    Component { id: welcome; WelcomeStep { displayName: root.onboarding.displayName; text: root.onboarding.welcomeText } }
    Component { id: signIn; SignInStep { step: root.onboarding.signIn } }
    Component { id: permissions; PermissionsStep { step: root.onboarding.permissions } }
    Component { id: preferences; PreferencesStep { step: root.onboarding.preferences } }
    Component { id: proof; ProofStep { step: root.onboarding.proof } }
    Component { id: menuBar; MenuBarStep { step: root.onboarding.menuBar } }
}
