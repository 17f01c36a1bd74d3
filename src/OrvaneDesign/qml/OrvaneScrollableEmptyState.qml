import QtQuick
import QtQuick.Templates as T
import OrvaneDesign

// An empty state 32 points below the top of its pane, across the pane's
// width, scrolling when the pane is shorter than the state.
Flickable {
    id: root

    property alias icon: state.icon
    property alias title: state.title
    property alias message: state.message
    property alias error: state.error
    property alias ctaLabel: state.ctaLabel
    default property alias actions: state.actions

    signal ctaTriggered()

    clip: true
    contentWidth: width
    contentHeight: state.implicitHeight + OrvaneSpacing.xxxLarge
    boundsBehavior: Flickable.StopAtBounds

    OrvaneEmptyState {
        id: state
        y: OrvaneSpacing.xxxLarge
        width: root.width
        height: implicitHeight
        onCtaTriggered: root.ctaTriggered()
    }

    T.ScrollBar.vertical: T.ScrollBar {
        id: bar
        implicitWidth: implicitContentWidth + leftPadding + rightPadding
        implicitHeight: implicitContentHeight + topPadding + bottomPadding
        policy: T.ScrollBar.AlwaysOn
        padding: OrvaneSpacing.xxSmall
        visible: bar.size < 1.0
        contentItem: Rectangle {
            implicitWidth: 6
            radius: 3
            color: OrvaneColor.tertiaryLabel
        }
    }
}
