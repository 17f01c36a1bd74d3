import QtQuick

// Tells which row is last in view whenever the watched list scrolls, resizes
// or grows, so its model can ask for the next page by position rather than by
// one row being drawn (a fast scroll can skip that row, and a page arriving
// while the user waits at the end draws nothing new).
Connections {
    signal endInView(int row)

    function report() {
        const list = target
        if (!list || list.count === 0)
            return
        // A section header or the loading footer at the bottom edge is no
        // row: look a little higher.
        let row = -1
        for (let y = list.contentY + list.height - 1; row < 0 && y >= list.contentY; y -= 16)
            row = list.indexAt(list.width / 2, y)
        if (row >= 0)
            endInView(row)
    }

    function onContentYChanged() { report() }
    function onHeightChanged() { report() }
    function onCountChanged() { report() }
}
