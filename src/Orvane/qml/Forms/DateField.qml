import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import OrvaneDesign
import Orvane.Forms

// A day typed as dd.mm.åååå, or chosen in the calendar beside the field.
// The field shows the stored day; what the user typed is handed over when
// they press Return or leave the field, and once they leave it the field
// shows the stored day again, so an entry that names no day never stays on
// screen in place of the day that is kept.
ColumnLayout {
    id: root

    required property string fieldName
    required property string label
    // The stored day as shown, the hint under the field, and the month the
    // calendar opens at (month counted from 1).
    required property string shownText
    required property string hint
    required property int calendarYear
    required property int calendarMonth
    // yyyymmdd of the stored day, 0 for none.
    required property int storedDayKey

    signal typed(string text)
    signal picked(int year, int month, int day)

    readonly property var norwegian: Qt.locale("nb_NO")

    spacing: OrvaneSpacing.xSmall

    RowLayout {
        id: line
        spacing: OrvaneSpacing.xSmallPlus

        OrvaneTextField {
            id: field
            objectName: root.fieldName
            implicitWidth: 140
            text: root.shownText
            placeholderText: qsTr("dd.mm.åååå")
            inputMethodHints: Qt.ImhDate
            Accessible.name: root.label

            function commit() {
                if (text !== root.shownText)
                    root.typed(text)
            }

            onAccepted: commit()
            onActiveFocusChanged: {
                if (activeFocus)
                    return
                commit()
                text = Qt.binding(() => root.shownText)
            }
        }

        OrvaneIconButton {
            objectName: "calendar:" + root.fieldName
            implicitWidth: field.implicitHeight
            implicitHeight: field.implicitHeight
            focusPolicy: Qt.StrongFocus
            Accessible.name: qsTr("Velg dato for %1").arg(root.label)
            OrvaneToolTip {
                visible: parent.hovered
                text: qsTr("Velg dato")
            }
            onClicked: calendar.open()
            contentItem: Item {
                OrvaneIcon {
                    anchors.centerIn: parent
                    name: "calendar"
                    width: 16
                    height: 16
                    color: OrvaneColor.textSecondary
                }
            }
            background: OrvaneFieldFrame { focused: parent.activeFocus }
        }
    }

    Text {
        objectName: "hint:" + root.fieldName
        Layout.fillWidth: true
        visible: root.hint !== ""
        text: root.hint
        textFormat: Text.PlainText
        wrapMode: Text.Wrap
        font: OrvaneFont.caption
        color: OrvaneColor.danger
    }

    // A window made smaller while the calendar is open places it anew, once
    // the form has been laid out for the new size.
    Connections {
        target: calendar.opened ? root.Window.window : null
        function onHeightChanged() { Qt.callLater(calendar.place) }
    }

    Popup {
        id: calendar

        // The month on show, counted from 0 as the grid counts.
        property int shownYear: root.calendarYear
        property int shownMonth: root.calendarMonth - 1

        function step(months) {
            const index = shownYear * 12 + shownMonth + months
            shownYear = Math.floor(index / 12)
            shownMonth = index % 12
        }

        margins: OrvaneSpacing.small
        padding: OrvaneSpacing.smallPlus
        modal: false
        focus: true
        closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside
        onAboutToShow: {
            shownYear = root.calendarYear
            shownMonth = root.calendarMonth - 1
            place()
        }

        function place() {
            // Below the field when it fits in the window, else above it, else
            // beside it: the calendar never covers the day it is chosen for.
            const window = root.Window.window
            const top = line.mapToItem(null, 0, 0).y
            const below = line.height + 4
            const above = -implicitHeight - 4
            if (!window || top + below + implicitHeight + margins <= window.height) {
                x = 0
                y = below
            } else if (top + above >= margins) {
                x = 0
                y = above
            } else {
                x = line.width + 8
                y = (line.height - implicitHeight) / 2
            }
        }

        background: Rectangle {
            radius: OrvaneRadius.medium
            color: OrvaneColor.surface
            border.width: 1
            border.color: OrvaneColor.border
        }

        contentItem: ColumnLayout {
            spacing: OrvaneSpacing.xSmallPlus

            RowLayout {
                Layout.fillWidth: true
                OrvaneIconButton {
                    objectName: "previousMonth"
                    Accessible.name: qsTr("Forrige måned")
                    onClicked: calendar.step(-1)
                    contentItem: OrvaneIcon { name: "chevron.left"; width: 14; height: 14; color: OrvaneColor.textSecondary }
                }
                Text {
                    objectName: "calendarMonth"
                    Layout.fillWidth: true
                    horizontalAlignment: Text.AlignHCenter
                    text: root.norwegian.standaloneMonthName(calendar.shownMonth, Locale.LongFormat) + " " + calendar.shownYear
                    font: OrvaneFont.weighted(OrvaneFont.callout, Font.DemiBold)
                    color: OrvaneColor.textPrimary
                }
                OrvaneIconButton {
                    objectName: "nextMonth"
                    Accessible.name: qsTr("Neste måned")
                    onClicked: calendar.step(1)
                    contentItem: OrvaneIcon { name: "chevron.right"; width: 14; height: 14; color: OrvaneColor.textSecondary }
                }
            }

            DayOfWeekRow {
                Layout.fillWidth: true
                locale: root.norwegian
                spacing: OrvaneSpacing.xxSmall
                delegate: Text {
                    required property string shortName
                    text: shortName
                    horizontalAlignment: Text.AlignHCenter
                    font: OrvaneFont.caption
                    color: OrvaneColor.textSecondary
                }
            }

            // Only the weeks that hold days of the month, Monday first.
            CalendarMonth {
                id: monthDays
                year: calendar.shownYear
                month: calendar.shownMonth + 1
            }

            Grid {
                id: grid
                objectName: "calendarDays"
                columns: 7
                spacing: OrvaneSpacing.xxSmall
                // Each day is a button of its own, so it takes the focus and
                // names its day.
                Repeater {
                    model: monthDays.days
                    delegate: AbstractButton {
                        id: cell

                        required property int modelData
                        readonly property bool inMonth: modelData > 0
                        readonly property int key: monthDays.year * 10000 + monthDays.month * 100 + modelData
                        readonly property bool stored: inMonth && key === root.storedDayKey

                        objectName: inMonth ? "day:" + modelData : ""
                        implicitWidth: 32
                        implicitHeight: 28
                        enabled: inMonth
                        opacity: inMonth ? 1 : 0
                        focusPolicy: inMonth ? Qt.StrongFocus : Qt.NoFocus
                        Accessible.name: modelData + ". " + root.norwegian.monthName(calendar.shownMonth, Locale.LongFormat) + " " + calendar.shownYear
                        onClicked: {
                            root.picked(calendar.shownYear, calendar.shownMonth + 1, modelData)
                            calendar.close()
                        }
                        background: Rectangle {
                            radius: OrvaneRadius.small
                            color: cell.stored ? OrvaneColor.accent
                                               : cell.hovered || cell.activeFocus ? OrvaneColor.accentSoft : "transparent"
                            border.width: cell.inMonth && cell.key === monthDays.todayKey && !cell.stored ? 1 : 0
                            border.color: OrvaneColor.accent
                        }
                        contentItem: Text {
                            text: cell.modelData
                            horizontalAlignment: Text.AlignHCenter
                            verticalAlignment: Text.AlignVCenter
                            font: OrvaneFont.body
                            color: cell.stored ? OrvaneColor.onAccent : OrvaneColor.textPrimary
                        }
                    }
                }
            }
        }
    }
}
