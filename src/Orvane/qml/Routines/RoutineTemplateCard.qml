import QtQuick
import QtQuick.Layouts
import OrvaneDesign
import Orvane.Routines

// One of the user's templates in the routine editor: chosen or not.
SurfaceCard {
    id: root

    required property string templateID
    required property string name
    required property var description
    required property var icon
    required property var category
    property bool isSelected: false

    readonly property string secondLine: RoutineWording.templateSecondLine(root.category, root.description)

    clickable: true
    selected: root.isSelected
    accessibleName: root.name
    implicitHeight: layout.implicitHeight + 2 * OrvaneSpacing.medium

    RowLayout {
        id: layout
        width: parent.width
        spacing: OrvaneSpacing.small

        Rectangle {
            Layout.alignment: Qt.AlignTop
            implicitWidth: 24
            implicitHeight: 24
            radius: OrvaneRadius.small
            color: OrvaneColor.withOpacity(OrvaneColor.accent, 0.12)
            OrvaneIcon {
                anchors.centerIn: parent
                width: 16
                height: 16
                name: RoutineWording.templateSymbol(root.icon)
                color: OrvaneColor.accent
            }
        }

        ColumnLayout {
            Layout.fillWidth: true
            Layout.alignment: Qt.AlignTop
            spacing: OrvaneSpacing.xxSmall
            Text {
                Layout.fillWidth: true
                text: root.name
                textFormat: Text.PlainText
                font: OrvaneFont.weighted(OrvaneFont.callout, Font.Medium)
                color: OrvaneColor.textPrimary
                maximumLineCount: 1
                elide: Text.ElideRight
            }
            Text {
                Layout.fillWidth: true
                visible: root.secondLine !== ""
                text: root.secondLine
                textFormat: Text.PlainText
                font: OrvaneFont.caption
                color: OrvaneColor.textSecondary
                maximumLineCount: 2
                wrapMode: Text.WordWrap
                elide: Text.ElideRight
            }
        }

        OrvaneIcon {
            objectName: "templateChosenMark"
            Layout.alignment: Qt.AlignTop
            Layout.preferredWidth: 16
            Layout.preferredHeight: 16
            visible: root.isSelected
            name: "checkmark.circle.fill"
            color: OrvaneColor.accent
        }
    }
}
