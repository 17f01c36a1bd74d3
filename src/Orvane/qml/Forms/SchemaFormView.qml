import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import OrvaneDesign
import Orvane.Forms

// The input fields of the chosen templates: the basic ones, then those
// behind "Mer kontekst". Every edit goes straight into the form's values.
ColumnLayout {
    id: root

    required property SchemaFormModel form

    spacing: 0

    component FieldRow: ColumnLayout {
        id: row

        required property int index
        required property string fieldKey
        required property string kind
        required property string label
        required property bool isOptional
        required property string placeholder
        required property bool isAdvanced
        required property bool hasDivider
        required property var choices
        required property int choiceIndex
        required property string textValue
        required property var tokens
        required property string dateText
        required property string dateHint
        required property int calendarYear
        required property int calendarMonth
        required property int storedDayKey
        property bool advancedColumn: false

        Layout.fillWidth: true
        visible: row.isAdvanced === row.advancedColumn
        spacing: 0

        Rectangle {
            Layout.fillWidth: true
            Layout.topMargin: 14
            Layout.bottomMargin: 14
            visible: row.hasDivider
            implicitHeight: 1
            color: OrvaneColor.divider
        }

        ColumnLayout {
            Layout.fillWidth: true
            Layout.topMargin: OrvaneSpacing.xxSmall
            Layout.bottomMargin: OrvaneSpacing.xxSmall
            spacing: 5

            RowLayout {
                spacing: OrvaneSpacing.xSmall
                Text {
                    text: row.label
                    textFormat: Text.PlainText
                    font: OrvaneFont.weighted(OrvaneFont.callout, Font.Medium)
                    color: OrvaneColor.textPrimary
                }
                Text {
                    text: row.isOptional ? qsTr("(valgfri)") : "*"
                    font: row.isOptional ? OrvaneFont.caption : OrvaneFont.callout
                    color: row.isOptional ? OrvaneColor.textSecondary : OrvaneColor.systemRed
                }
            }

            OrvaneTextField {
                objectName: "field:" + row.fieldKey
                Layout.fillWidth: true
                visible: row.kind === "string"
                placeholderText: row.placeholder
                text: row.textValue
                Accessible.name: row.label
                onTextEdited: root.form.setText(row.index, text)
            }

            OrvaneTextArea {
                objectName: "field:" + row.fieldKey
                Layout.fillWidth: true
                visible: row.kind === "text"
                placeholderText: row.placeholder
                text: row.textValue
                Accessible.name: row.label
                onTextEdited: edited => {
                    if (edited !== row.textValue)
                        root.form.setText(row.index, edited)
                }
            }

            DateField {
                visible: row.kind === "date"
                fieldName: "field:" + row.fieldKey
                label: row.label
                shownText: row.dateText
                hint: row.dateHint
                calendarYear: row.calendarYear
                calendarMonth: row.calendarMonth
                storedDayKey: row.storedDayKey
                onTyped: typedText => root.form.setDateText(row.index, typedText)
                onPicked: (year, month, day) => root.form.pickDay(row.index, year, month, day)
            }

            TokenFieldView {
                objectName: "field:" + row.fieldKey
                Layout.fillWidth: true
                visible: row.kind === "array"
                placeholder: row.placeholder
                tokens: row.tokens
                onTokensEdited: edited => root.form.setTokens(row.index, edited)
            }

            OrvaneComboBox {
                objectName: "field:" + row.fieldKey
                visible: row.kind === "select"
                model: row.choices
                currentIndex: row.choiceIndex
                Accessible.name: row.label
                onActivated: index => root.form.chooseIndex(row.index, index)
            }
        }
    }

    ColumnLayout {
        objectName: "basicFields"
        Layout.fillWidth: true
        visible: root.form.hasBasic
        spacing: 0
        Repeater {
            model: root.form
            delegate: FieldRow { advancedColumn: false }
        }
    }

    ColumnLayout {
        Layout.fillWidth: true
        visible: root.form.hasAdvanced
        spacing: 0

        OrvaneButton {
            objectName: "moreContext"
            Layout.topMargin: root.form.hasBasic ? OrvaneSpacing.medium : 0
            Accessible.name: qsTr("Mer kontekst")
            onClicked: root.form.showAdvanced = !root.form.showAdvanced
            contentItem: Row {
                spacing: OrvaneSpacing.xSmall
                OrvaneIcon {
                    anchors.verticalCenter: parent.verticalCenter
                    name: root.form.showAdvanced ? "chevron.down" : "chevron.right"
                    width: 12
                    height: 12
                    color: OrvaneColor.textSecondary
                }
                Text {
                    anchors.verticalCenter: parent.verticalCenter
                    text: qsTr("Mer kontekst")
                    font: OrvaneFont.body
                    color: OrvaneColor.textSecondary
                }
            }
        }

        ColumnLayout {
            objectName: "advancedFields"
            Layout.fillWidth: true
            Layout.topMargin: OrvaneSpacing.small
            visible: root.form.showAdvanced
            spacing: 0
            Repeater {
                model: root.form
                delegate: FieldRow { advancedColumn: true }
            }
        }
    }
}
