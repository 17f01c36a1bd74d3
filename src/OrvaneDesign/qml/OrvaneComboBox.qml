import QtQuick
import QtQuick.Controls
import QtQuick.Templates as T
import OrvaneDesign

// The one drop-down choice of the views: the input fields' frame with the
// chosen text and a chevron, and a list drawn like the menus, so it reads in
// both schemes whatever the desktop's style.
T.ComboBox {
    id: control

    implicitWidth: Math.max(implicitBackgroundWidth + leftInset + rightInset,
                            implicitContentWidth + leftPadding + rightPadding)
    implicitHeight: Math.max(implicitBackgroundHeight + topInset + bottomInset,
                             implicitContentHeight + topPadding + bottomPadding,
                             implicitIndicatorHeight + topPadding + bottomPadding)
    leftPadding: OrvaneSpacing.small
    rightPadding: OrvaneSpacing.small + indicator.width + OrvaneSpacing.xSmallPlus
    topPadding: OrvaneSpacing.xSmall
    bottomPadding: OrvaneSpacing.xSmall
    font: OrvaneFont.body
    focusPolicy: Qt.StrongFocus
    // As wide as its longest choice, so no choice is cut short.
    implicitContentWidthPolicy: T.ComboBox.WidestText
    Accessible.name: control.displayText

    // A choice looks like a menu entry; the list opens on the current one.
    delegate: T.ItemDelegate {
        id: choice
        required property int index
        width: ListView.view ? ListView.view.width : implicitWidth
        implicitWidth: implicitContentWidth + leftPadding + rightPadding
        implicitHeight: Math.max(28, implicitContentHeight + topPadding + bottomPadding)
        leftPadding: OrvaneSpacing.small
        rightPadding: OrvaneSpacing.small
        highlighted: control.highlightedIndex === choice.index
        hoverEnabled: control.hoverEnabled
        Accessible.name: control.textAt(choice.index)

        contentItem: Text {
            text: control.textAt(choice.index)
            font: control.font
            color: choice.highlighted ? OrvaneColor.onAccent : OrvaneColor.textPrimary
            verticalAlignment: Text.AlignVCenter
            elide: Text.ElideRight
        }
        background: Rectangle {
            color: choice.highlighted ? OrvaneColor.accent : "transparent"
            radius: OrvaneRadius.small
        }
    }

    indicator: OrvaneIcon {
        x: control.width - width - OrvaneSpacing.small
        y: (control.height - height) / 2
        width: 10
        height: 10
        name: "chevron.down"
        color: control.enabled ? OrvaneColor.textSecondary : OrvaneColor.tertiaryLabel
    }

    contentItem: Text {
        text: control.displayText
        font: control.font
        color: control.enabled ? OrvaneColor.textPrimary : OrvaneColor.textSecondary
        verticalAlignment: Text.AlignVCenter
        elide: Text.ElideRight
    }

    background: OrvaneFieldFrame {
        implicitWidth: 140
        implicitHeight: 28
        focused: control.visualFocus || control.popup.visible
        enabled: control.enabled
        hovered: control.down || control.hovered
    }

    popup: T.Popup {
        y: control.height + OrvaneSpacing.xxSmall
        width: control.width
        implicitHeight: Math.min(contentItem.implicitHeight + topPadding + bottomPadding, 320)
        padding: OrvaneSpacing.xxSmall

        contentItem: ListView {
            clip: true
            implicitHeight: contentHeight
            model: control.delegateModel
            currentIndex: control.highlightedIndex
            highlightMoveDuration: 0
            ScrollIndicator.vertical: ScrollIndicator {}
        }

        background: Rectangle {
            color: OrvaneColor.surface
            border.color: OrvaneColor.border
            radius: OrvaneRadius.medium
        }
    }
}
