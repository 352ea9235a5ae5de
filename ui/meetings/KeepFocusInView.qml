import QtQuick

// Keeps the control with the keyboard focus in `flickable`'s view: when the focus moves to a
// control of its content (Tab, a field taking it back), the view scrolls by the least amount
// that shows the control whole, with `margin` around it (its top when it is taller than the
// view). Scrolling by hand afterwards is left alone.
Item {
    id: root

    required property Flickable flickable
    property real margin: 12

    function isInside(item) {
        for (let p = item; p; p = p.parent) {
            if (p === root.flickable.contentItem)
                return true
        }
        return false
    }

    function reveal() {
        const window = root.flickable.Window.window
        const item = window ? window.activeFocusItem : null
        if (!item || !root.isInside(item))
            return
        const f = root.flickable
        const top = item.mapToItem(f.contentItem, 0, 0).y
        const bottom = top + item.height
        let y = f.contentY
        if (bottom + root.margin > y + f.height)
            y = bottom + root.margin - f.height
        if (top - root.margin < y)
            y = top - root.margin
        const lowest = f.originY
        const highest = f.originY + Math.max(0, f.contentHeight - f.height)
        y = Math.max(lowest, Math.min(y, highest))
        if (Math.abs(y - f.contentY) > 0.5)
            f.contentY = y
    }

    Connections {
        target: root.flickable.Window.window
        function onActiveFocusItemChanged() { Qt.callLater(root.reveal) }
    }
}
