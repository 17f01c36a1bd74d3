import QtQuick
import QtQuick.Controls
import OrvaneDesign

// The one multi-line input of the forms: grows with its text from
// `minimumLines` to `maximumLines`, then scrolls, inside the same frame as
// the single-line field.
ScrollView {
    id: root

    property alias text: area.text
    property alias placeholderText: area.placeholderText
    property alias area: area
    property int minimumLines: 3
    property int maximumLines: 6

    signal textEdited(string text)

    readonly property real lineHeight: fontMetrics.lineSpacing
    readonly property real framePadding: area.topPadding + area.bottomPadding

    implicitWidth: 240
    implicitHeight: Math.min(Math.max(area.implicitHeight, root.minimumLines * root.lineHeight + root.framePadding),
                             root.maximumLines * root.lineHeight + root.framePadding)
    contentWidth: availableWidth
    activeFocusOnTab: false
    background: OrvaneFieldFrame {
        focused: area.activeFocus
        enabled: root.enabled
    }

    FontMetrics {
        id: fontMetrics
        font: OrvaneFont.body
    }

    TextArea {
        id: area
        width: root.availableWidth
        font: OrvaneFont.body
        color: OrvaneColor.textPrimary
        placeholderTextColor: OrvaneColor.tertiaryLabel
        selectionColor: OrvaneColor.withOpacity(OrvaneColor.accent, 0.35)
        selectedTextColor: OrvaneColor.textPrimary
        wrapMode: TextEdit.Wrap
        leftPadding: OrvaneSpacing.small
        rightPadding: OrvaneSpacing.small
        topPadding: OrvaneSpacing.xSmallPlus
        bottomPadding: OrvaneSpacing.xSmallPlus
        selectByMouse: true
        // Tab moves on to the next field rather than typing a tab.
        KeyNavigation.priority: KeyNavigation.BeforeItem
        Accessible.name: root.Accessible.name
        background: null
        // Only the user's typing counts as an edit, not a new binding value.
        onTextChanged: if (activeFocus) root.textEdited(text)
    }
}
