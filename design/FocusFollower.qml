import QtQuick
import QtQuick.Controls

// Keeps the control with the keyboard focus in `flickable`'s view: when the focus moves to a
// control of its content (Tab, a field taking it back), the view scrolls by the least amount
// that shows the control whole, with `margin` around it (its top when it is taller than the
// view). When the content then grows or shrinks around the control (a recipient added above
// the field that has the focus, a card opening) or the view moves it by itself, the view
// follows it, as long as it was in view before; scrolling it away by hand is left alone. Focus
// in a popup or outside the flickable leaves the scroll position alone. Put one beside each
// scrolling page (a ScrollView's flickable is its `contentItem`).
QtObject {
    id: root

    property Flickable flickable
    property real margin: 12

    // The focused control was shown whole when last looked at.
    property bool following: false
    // Since then: the focus moved (reveal it), the content changed size or was moved by the
    // view itself (follow it), the user scrolled (then a size change is the list measuring rows
    // that scroll in: left alone).
    property bool focusMoved: false
    property bool contentChanged: false
    property bool scrolled: false

    function focusedInside() {
        const f = root.flickable
        const window = f ? f.Window.window : null
        const item = window ? window.activeFocusItem : null
        for (let p = item; p; p = p.parent) {
            if (p === f.contentItem)
                return item
        }
        return null
    }

    function shownWhole(item) {
        const f = root.flickable
        const top = item.mapToItem(f.contentItem, 0, 0).y
        return top >= f.contentY - 0.5 && top + item.height <= f.contentY + f.height + 0.5
    }

    function reveal(item) {
        const f = root.flickable
        if (f.height <= 0)
            return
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

    // Runs once the layout of the change settled (the view's rows and sizes are in place).
    function settle() {
        if (!root.flickable)
            return
        const item = root.focusedInside()
        if (item && (root.focusMoved || (root.contentChanged && root.following && !root.scrolled)))
            root.reveal(item)
        root.focusMoved = false
        root.contentChanged = false
        root.scrolled = false
        root.following = item !== null && root.shownWhole(item)
    }

    function contentResized() {
        root.contentChanged = true
        Qt.callLater(root.settle)
    }

    readonly property Connections focusWatch: Connections {
        target: root.flickable ? root.flickable.Window.window : null
        function onActiveFocusItemChanged() {
            root.focusMoved = true
            Qt.callLater(root.settle)
        }
    }
    readonly property Connections viewWatch: Connections {
        target: root.flickable
        function onContentYChanged() {
            // By the user: dragged, flicked, the wheel or the scroll bar. A list view that lays
            // out its header and footer again also moves (to its start, when it has no rows):
            // that is followed like a change of size.
            const bar = root.flickable.ScrollBar.vertical
            if (root.flickable.moving || (bar && bar.pressed))
                root.scrolled = true
            else
                root.contentChanged = true
            Qt.callLater(root.settle)
        }
        function onContentHeightChanged() { root.contentResized() }
        function onOriginYChanged() { root.contentResized() }
        function onHeightChanged() { root.contentResized() }
    }
}
