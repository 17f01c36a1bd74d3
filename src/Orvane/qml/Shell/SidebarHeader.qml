import QtQuick
import OrvaneDesign

// The header above a group of sidebar rows.
Text {
    topPadding: OrvaneSpacing.medium
    bottomPadding: OrvaneSpacing.xxSmall
    leftPadding: OrvaneSpacing.small
    textFormat: Text.PlainText
    font: OrvaneFont.weighted(OrvaneFont.caption, Font.DemiBold)
    color: OrvaneColor.textTertiary
    Accessible.role: Accessible.Heading
    Accessible.name: text
}
