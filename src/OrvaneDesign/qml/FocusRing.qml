import QtQuick
import OrvaneDesign

// The keyboard focus mark of an item that draws its own look (a list row,
// a text to read): a ring in the accent colour, which stands out from every
// surface in both schemes. It lies over the item, inside its edges, so a
// list that clips its rows does not cut it; `inset` moves it out (negative)
// where the item has room around it.
Rectangle {
    property real inset: 0

    anchors.fill: parent
    anchors.margins: inset
    radius: OrvaneRadius.small
    color: "transparent"
    border.width: 2
    border.color: OrvaneColor.accent
}
