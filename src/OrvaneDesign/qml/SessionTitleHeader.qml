import QtQuick
import QtQuick.Controls
import OrvaneDesign

// The head of a session, the same wherever a session is shown: the date and
// the status over the editable title with its save indicator, and the
// warning of a failed save. Items put inside it stand at the header's end.
Column {
    id: root

    property string title
    property string placeholder: qsTr("Uten tittel")
    property string dateText
    property bool hasBadge: false
    property int badgeKind: 0
    property string badgeSymbol
    property string badgeLabel
    property string originLabel
    property string originSymbol
    property bool saving: false
    property bool saveFailed: false
    property string saveError
    // Whether leaving the field has a changed title to save.
    property bool titleChanged: true
    // A session the user may read but not rename shows its title as text.
    property bool editable: true
    default property alias trailing: trailingRow.data

    // Typing changed the title; the host keeps the draft.
    signal titleEdited(string text)
    // Return, or leaving the field with a changed title.
    signal submitted()

    spacing: 0

    Item {
        width: parent.width
        height: 18
    }

    // Centred over the header. In a narrow column the status goes under the
    // date rather than past the column's edge.
    Flow {
        id: dateStatusRow
        objectName: "dateStatusRow"
        readonly property real room: root.width - 2 * OrvaneSpacing.large
        readonly property real naturalWidth: (dateLabel.visible ? dateLabel.implicitWidth : 0)
                                             + (separator.visible ? separator.implicitWidth + spacing : 0)
                                             + (statusBadge.visible ? statusBadge.width + spacing : 0)
                                             - (dateLabel.visible ? 0 : spacing)
        x: OrvaneSpacing.large + Math.max(0, (room - width) / 2)
        width: Math.min(room, Math.ceil(naturalWidth))
        spacing: OrvaneSpacing.xSmallPlus
        visible: root.dateText !== "" || root.hasBadge
        height: visible ? implicitHeight : 0
        bottomPadding: visible ? OrvaneSpacing.medium : 0

        Text {
            id: dateLabel
            objectName: "dateText"
            height: statusBadge.visible ? Math.max(implicitHeight, statusBadge.height) : implicitHeight
            verticalAlignment: Text.AlignVCenter
            visible: text !== ""
            text: root.dateText
            font: OrvaneFont.caption
            color: OrvaneColor.textSecondary
        }
        Text {
            id: separator
            height: statusBadge.height
            verticalAlignment: Text.AlignVCenter
            visible: root.dateText !== "" && root.hasBadge
            text: "·"
            font: OrvaneFont.caption
            color: OrvaneColor.tertiaryLabel
        }
        StatusBadgeLabel {
            id: statusBadge
            objectName: "statusBadge"
            visible: root.hasBadge
            kind: root.badgeKind
            symbol: root.badgeSymbol
            label: root.badgeLabel
            originLabel: root.originLabel
            originSymbol: root.originSymbol
        }
    }

    Row {
        id: titleRow
        x: OrvaneSpacing.large
        width: parent.width - 2 * OrvaneSpacing.large
        spacing: OrvaneSpacing.small
        readonly property real roomForTitle: width - saveIndicator.width - spacing
                                             - (trailingRow.width > 0 ? trailingRow.width + 2 * spacing : 0)

        OrvaneTextField {
            id: title
            objectName: "titleField"
            anchors.verticalCenter: parent.verticalCenter
            // As wide as its text, so the save indicator stands beside the
            // title rather than out in a wide pane's middle; a short or
            // empty title still offers a comfortable box to click.
            width: Math.min(OrvaneSpacing.readingWidth, titleRow.roomForTitle,
                            Math.max(160,
                                     Math.ceil(title.contentWidth) + title.leftPadding + title.rightPadding + 2))
            text: root.title
            // A title set from outside shows from its start, not scrolled
            // to its end, in a narrow column.
            onTextChanged: if (!activeFocus) cursorPosition = 0
            readOnly: !root.editable
            // While edited in a narrow column the title scrolls within its
            // box instead of running on under whatever stands beside it.
            clip: activeFocus
            activeFocusOnTab: root.editable
            placeholderText: root.placeholder
            font: OrvaneFont.title
            color: restingTitle.visible ? "transparent" : OrvaneColor.textPrimary
            placeholderTextColor: OrvaneColor.tertiaryLabel
            background: null
            leftPadding: 0
            rightPadding: 0
            hoverEnabled: true
            Accessible.name: qsTr("Tittel")
            onTextEdited: root.titleEdited(text)
            onAccepted: {
                if (root.editable)
                    root.submitted()
                title.focus = false
            }
            onActiveFocusChanged: if (!activeFocus && root.editable && root.titleChanged) root.submitted()

            // At rest a title too long for the column ends in an ellipsis
            // instead of being cut mid-letter; editing shows all of it.
            Text {
                id: restingTitle
                objectName: "restingTitle"
                x: title.leftPadding
                y: title.topPadding
                // A text field has no availableWidth of its own.
                width: title.width - title.leftPadding - title.rightPadding
                height: title.height - title.topPadding - title.bottomPadding
                visible: !title.activeFocus && title.text !== ""
                text: title.text
                textFormat: Text.PlainText
                elide: Text.ElideRight
                verticalAlignment: Text.AlignVCenter
                font: title.font
                color: OrvaneColor.textPrimary
            }
        }

        // The save indicator: a spinner while saving, else a pencil under
        // the pointer while the field is not being edited.
        Item {
            id: saveIndicator
            anchors.verticalCenter: parent.verticalCenter
            width: 16
            height: 16

            Spinner {
                objectName: "titleSaving"
                anchors.centerIn: parent
                size: 14
                visible: root.saving
                Accessible.role: Accessible.Indicator
                Accessible.name: qsTr("Lagrer tittel")
            }
            OrvaneIcon {
                objectName: "titlePencil"
                anchors.centerIn: parent
                width: OrvaneFont.caption.pixelSize
                height: width
                name: "pencil"
                color: OrvaneColor.tertiaryLabel
                visible: root.editable && !root.saving && title.hovered && !title.activeFocus
                Accessible.ignored: true
            }
        }

        // Puts what the host adds at the header's end, however short the title.
        Item {
            width: trailingRow.width > 0 ? titleRow.roomForTitle - title.width : 0
            height: 1
        }

        Row {
            id: trailingRow
            anchors.verticalCenter: parent.verticalCenter
            spacing: OrvaneSpacing.xSmall
        }
    }

    Row {
        objectName: "titleWarning"
        x: OrvaneSpacing.large
        width: parent.width - 2 * OrvaneSpacing.large
        spacing: OrvaneSpacing.xSmall
        visible: root.saveFailed
        height: visible ? implicitHeight : 0
        topPadding: visible ? OrvaneSpacing.xSmall : 0

        OrvaneIcon {
            width: OrvaneFont.caption2.pixelSize
            height: width
            name: "exclamationmark.triangle.fill"
            color: OrvaneColor.systemOrange
        }
        Text {
            objectName: "titleWarningText"
            width: parent.width - OrvaneFont.caption2.pixelSize - parent.spacing
            text: root.saveError
            textFormat: Text.PlainText
            font: OrvaneFont.caption2
            color: OrvaneColor.systemOrange
            wrapMode: Text.WordWrap
        }
    }
}
