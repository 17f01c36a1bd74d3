import QtQuick
import QtQuick.Controls
import OrvaneDesign
import Orvane.Markdown

// A note as selectable rich text under a header that scrolls with it.
// Links are never opened here: each goes to the document, which follows its
// own kinds of link or hands a safe address to the desktop.
Flickable {
    id: root

    required property MarkdownDocument document
    property alias header: headerSlot.data
    readonly property alias textEdit: body

    contentWidth: width
    contentHeight: column.height
    boundsBehavior: Flickable.StopAtBounds
    clip: true
    ScrollBar.vertical: ScrollBar { policy: ScrollBar.AsNeeded }

    Column {
        id: column
        width: root.width

        Item {
            id: headerSlot
            width: parent.width
            height: childrenRect.height
        }

        // The text edit has no padding of its own: its linkAt() (Qt 6.4)
        // offsets the point by the paddings the wrong way round, so a press
        // in the lower part of a line found the link of the line below.
        Item {
            width: parent.width
            height: OrvaneSpacing.medium
        }

        TextEdit {
            id: body
            objectName: "noteText"
            x: OrvaneSpacing.large
            width: Math.min(OrvaneSpacing.readingWidth, parent.width - 2 * OrvaneSpacing.large)
            textFormat: TextEdit.RichText
            text: root.document.html
            readOnly: true
            selectByMouse: true
            activeFocusOnTab: true
            wrapMode: TextEdit.Wrap
            font: OrvaneFont.body
            color: OrvaneColor.textPrimary
            selectionColor: OrvaneColor.accentSoft
            selectedTextColor: OrvaneColor.textPrimary
            // A read-only text to a screen reader, which reads its words
            // (the document's plain text) rather than its markup.
            Accessible.role: Accessible.EditableText
            Accessible.readOnly: true
            Accessible.multiLine: true
            Accessible.name: qsTr("Notat")

            // The focus mark is for the keyboard: a press that selects text
            // shows where the focus is already.
            property bool focusFromPointer: false
            onActiveFocusChanged: if (!activeFocus) focusFromPointer = false

            FocusRing {
                objectName: "noteFocusRing"
                inset: -OrvaneSpacing.xSmall
                visible: body.activeFocus && !body.focusFromPointer
            }

            HoverHandler {
                cursorShape: body.hoveredLink !== "" ? Qt.PointingHandCursor : Qt.IBeamCursor
            }
            // One press follows at most one link, whichever of the two ways
            // below reports it first.
            property bool linkFollowed: false
            function follow(link) {
                if (link === "" || body.linkFollowed)
                    return
                body.linkFollowed = true
                root.document.activateLink(link)
            }
            onLinkActivated: link => body.follow(link)

            TapHandler {
                // Notes where each press fell, before the text follows a link.
                gesturePolicy: TapHandler.DragThreshold
                grabPermissions: PointerHandler.ApprovesTakeOverByAnything
                onPressedChanged: if (pressed) {
                    body.focusFromPointer = true
                    body.linkFollowed = false
                    root.document.pressed(point.position.x, point.position.y, body.width, body.height)
                }
                // Where the text edit takes the press for a selection it
                // reports no click on a link; a tap that did not become a
                // selection follows it here.
                onTapped: (eventPoint, button) => {
                    if (tapCount === 1)
                        body.follow(body.linkAt(eventPoint.position.x, eventPoint.position.y))
                }
            }
        }

        Item {
            width: parent.width
            height: OrvaneSpacing.xLarge
        }
    }
}
