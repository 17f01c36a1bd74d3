import QtQuick
import OrvaneDesign

// Edits a list of texts as tokens. Bind `tokens` to the caller's list and
// store the list that tokensEdited() hands over: it comes once editing ends
// (Return, or the focus moving on), never on every keystroke.
FocusScope {
    id: root

    property alias tokens: model.boundTokens
    property string placeholder

    signal tokensEdited(var tokens)

    implicitWidth: 240
    implicitHeight: Math.max(24, Math.ceil(flow.implicitHeight) + 2 * flow.anchors.margins)
    activeFocusOnTab: true
    Accessible.role: Accessible.EditableText
    Accessible.name: root.placeholder

    TokenFieldModel {
        id: model
        onTokensEdited: edited => root.tokensEdited(edited)
    }

    OrvaneFieldFrame {
        anchors.fill: parent
        focused: input.activeFocus
        enabled: root.enabled
    }

    // A press anywhere on the field, beside the tokens and the text too,
    // puts the caret in it at once: keys typed right after the click must
    // not go to the field that had the focus before.
    MouseArea {
        anchors.fill: parent
        cursorShape: Qt.IBeamCursor
        onPressed: mouse => {
            input.forceActiveFocus(Qt.MouseFocusReason)
            input.cursorPosition = input.text.length
            mouse.accepted = true
        }
    }

    Flow {
        id: flow
        anchors.fill: parent
        anchors.margins: OrvaneSpacing.xSmall
        spacing: OrvaneSpacing.xSmall

        Repeater {
            model: model.tokens

            Rectangle {
                required property string modelData
                width: Math.min(tokenText.implicitWidth + 12, flow.width)
                height: tokenText.implicitHeight + 2
                radius: OrvaneRadius.xSmall
                color: OrvaneColor.accentSoft
                border.width: 1
                border.color: OrvaneColor.withOpacity(OrvaneColor.accent, 0.35)

                Text {
                    id: tokenText
                    anchors.fill: parent
                    anchors.leftMargin: OrvaneSpacing.xSmallPlus
                    anchors.rightMargin: OrvaneSpacing.xSmallPlus
                    verticalAlignment: Text.AlignVCenter
                    text: modelData
                    textFormat: Text.PlainText
                    font: OrvaneFont.body
                    color: OrvaneColor.textPrimary
                    elide: Text.ElideRight
                }
            }
        }

        TextInput {
            id: input
            objectName: "tokenInput"
            focus: true
            width: Math.min(flow.width, Math.max(48, contentWidth + 4, hint.visible ? hint.implicitWidth + 4 : 0))
            height: contentHeight + 2
            verticalAlignment: TextInput.AlignVCenter
            font: OrvaneFont.body
            color: OrvaneColor.textPrimary
            selectionColor: OrvaneColor.withOpacity(OrvaneColor.accent, 0.35)
            selectedTextColor: OrvaneColor.textPrimary
            clip: true
            Accessible.role: Accessible.EditableText
            Accessible.name: root.placeholder

            onActiveFocusChanged: if (activeFocus) model.beginEditing()
            onTextEdited: {
                model.beginEditing()
                const rest = model.absorb(text)
                if (rest !== text)
                    text = rest
            }
            onEditingFinished: {
                model.endEditing(text)
                text = ""
            }
            Keys.onPressed: event => {
                if (event.key === Qt.Key_Backspace && input.text === "" && model.tokens.length > 0) {
                    model.beginEditing()
                    model.removeAt(model.tokens.length - 1)
                    event.accepted = true
                }
            }

            Text {
                id: hint
                anchors.verticalCenter: parent.verticalCenter
                visible: input.text === "" && model.tokens.length === 0
                text: root.placeholder
                font: input.font
                color: OrvaneColor.tertiaryLabel
            }
        }
    }
}
