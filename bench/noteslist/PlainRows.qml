import QtQuick
import QtQuick.Controls
import OrvaneDesign

// The baseline: the same rows in a plain ListView over a plain model, each a
// title and a caption line, nothing bound to a view model.
Rectangle {
    required property var rows

    color: OrvaneColor.background

    ListView {
        objectName: "plainList"
        anchors.fill: parent
        clip: true
        reuseItems: true
        model: parent.rows
        ScrollBar.vertical: ScrollBar {}
        delegate: Column {
            required property string display
            width: ListView.view.width
            padding: 5
            spacing: 3
            Text { text: parent.display; font: OrvaneFont.body; color: OrvaneColor.textPrimary }
            Text { text: "3. nov. 09:00"; font: OrvaneFont.caption2; color: OrvaneColor.textSecondary }
        }
    }
}
