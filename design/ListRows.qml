import QtQuick

// The keyboard of a list whose rows hold controls (dictations, meetings, snippets, rules, a
// transcript's lines), one way for every such list of the program. The list is one stop of the
// Tab order however many rows it holds: Tab reaches the controls of one row, Up and Down move
// to the same control of the row above and below, Page Up and Page Down a screenful, Home and
// End the first and the last row, and the next Tab goes on past the list. The row the focus
// moves to is made and scrolled into view first, so a row the list has not made yet (nothing of
// it is on the accessibility bus then) is reached as any other, by a keyboard user and by a
// screen reader following the focus. The row Tab reaches is the one last used while the list
// shows it, else the first row in view, never one scrolled away.
//
//   ListView {
//       id: list
//       currentIndex: -1                // no current item: the view would give it the focus,
//       keyNavigationEnabled: false     // and scroll back to it on every change
//       Keys.onPressed: event => rows.keyPressed(event)
//       Accessible.role: Accessible.List
//       Accessible.description: rows.position
//       ListRows { id: rows; list: list }
//       FocusFollower { flickable: list }
//       delegate: Row {
//           required property int index
//           DeleteButton { activeFocusOnTab: rows.isStop(index) || activeFocus }
//       }
//   }
//
// (A control keeps its place in the Tab order while it has the focus: Qt refuses to take it
// from the focused item, and it leaves as the focus leaves it.)
QtObject {
    id: root

    property ListView list
    // False for a list whose rows hold no controls (a text in blocks, a transcript's lines): only
    // the focus is kept from its bare rows.
    property bool controls: true
    // The row last used by the keyboard (or a click on one of its controls).
    property int row: 0
    // The row whose controls are in the Tab order now.
    property int stopRow: 0
    // The row that holds the keyboard focus, else -1; and where that is, for the list's
    // description: a screen reader hears the list's size, which the rows it has made do not
    // tell, and where in it the focus is ("Row 5 of 300", else "300 rows").
    property int focusIndex: -1
    readonly property string position: !root.list ? ""
        : root.focusIndex >= 0 ? "Row " + (root.focusIndex + 1) + " of " + root.list.count
        : root.list.count === 1 ? "1 row" : root.list.count + " rows"

    function isStop(index) {
        return index === root.stopRow
    }

    // The row item that holds `item`, or null.
    function rowOf(item) {
        const content = root.list ? root.list.contentItem : null
        for (let p = item; p && content; p = p.parent) {
            if (p.parent === content)
                return p
        }
        return null
    }
    function indexOf(rowItem) {
        const l = root.list
        return rowItem ? l.indexAt(rowItem.x + rowItem.width / 2, rowItem.y + rowItem.height / 2) : -1
    }
    // The controls of a row that Tab stops at, in order (the row itself, when it is one).
    function stopsIn(item) {
        const found = item.activeFocusOnTab && item.enabled ? [item] : []
        const walk = parent => {
            for (let i = 0; i < parent.children.length; ++i) {
                const c = parent.children[i]
                if (!c.visible)
                    continue
                if (c.activeFocusOnTab && c.enabled)
                    found.push(c)
                walk(c)
            }
        }
        walk(item)
        return found
    }
    function shownInView(item) {
        const l = root.list
        return item && item.visible && item.y + item.height > l.contentY && item.y < l.contentY + l.height
    }

    // The Tab stop follows the list: the last used row while it is made and in view, else the
    // first row in view.
    function placeStop() {
        const l = root.list
        if (!l || !root.controls)
            return
        if (l.count === 0) {
            root.stopRow = -1
            return
        }
        root.row = Math.min(root.row, l.count - 1)
        if (root.shownInView(l.itemAtIndex(root.row)) || root.focusedRow() === root.row) {
            root.stopRow = root.row
            return
        }
        for (let y = l.contentY + 1; y < l.contentY + l.height; y += 8) {
            const index = l.indexAt(l.width / 2, y)
            if (index >= 0 && root.shownInView(l.itemAtIndex(index))) {
                root.stopRow = index
                return
            }
        }
        root.stopRow = root.row
    }

    // The row that holds the keyboard focus, else -1.
    function focusedRow() {
        const l = root.list
        const window = l ? l.Window.window : null
        const focused = window ? window.activeFocusItem : null
        return focused ? root.indexOf(root.rowOf(focused)) : -1
    }

    // Moves the focus to the row `index`, onto the control in the place of the one that has it
    // (the first, when the list's focus is not in a row).
    function moveTo(index) {
        const l = root.list
        if (!l || l.count === 0)
            return false
        index = Math.max(0, Math.min(index, l.count - 1))
        const window = l.Window.window
        const focused = window ? window.activeFocusItem : null
        const from = root.rowOf(focused)
        const place = from ? Math.max(0, root.stopsIn(from).indexOf(focused)) : 0
        l.positionViewAtIndex(index, ListView.Contain)
        const item = l.itemAtIndex(index)
        if (!item)
            return false
        root.row = index
        root.stopRow = index
        const stops = root.stopsIn(item)
        if (stops.length === 0)
            return false
        stops[Math.min(place, stops.length - 1)].forceActiveFocus(Qt.TabFocusReason)
        return true
    }

    // The list's keys, as they come up from a focused control of a row.
    function keyPressed(event) {
        const l = root.list
        const at = root.focusedRow()
        if (!l || at < 0 || (event.modifiers & ~Qt.KeypadModifier) !== Qt.NoModifier)
            return
        const item = l.itemAtIndex(at)
        const page = item ? Math.max(1, Math.floor(l.height / Math.max(1, item.height + l.spacing)) - 1) : 1
        let to = at
        switch (event.key) {
        case Qt.Key_Down: to = at + 1; break
        case Qt.Key_Up: to = at - 1; break
        case Qt.Key_PageDown: to = at + page; break
        case Qt.Key_PageUp: to = at - page; break
        case Qt.Key_Home: to = 0; break
        case Qt.Key_End: to = l.count - 1; break
        default: return
        }
        // At either end the key does nothing more: the view does not scroll away from the row.
        event.accepted = true
        to = Math.max(0, Math.min(to, l.count - 1))
        if (to !== at)
            root.moveTo(to)
    }

    // A list view makes the first row it gets its current one and gives that row the focus
    // (rows added to an empty list, a new model): the focus of whatever had it, a disclosure
    // above the rows or a row's control, went to the bare row. The list keeps no current row,
    // and such a focus goes back to where it was.
    property Item lastFocus: null
    property bool restoring: false
    function dropCurrent() {
        if (root.list && root.list.currentIndex !== -1)
            root.list.currentIndex = -1
    }
    readonly property Connections focusWatch: Connections {
        target: root.list ? root.list.Window.window : null
        function onActiveFocusItemChanged() {
            const window = root.list.Window.window
            const item = window ? window.activeFocusItem : null
            if (item && !root.restoring && root.rowOf(item) === item && !item.activeFocusOnTab) {
                root.restoring = true
                const back = root.lastFocus
                const stops = root.stopsIn(item)
                if (back && back.visible && back !== item)
                    back.forceActiveFocus(Qt.OtherFocusReason)
                else if (stops.length > 0)
                    stops[0].forceActiveFocus(Qt.OtherFocusReason)
                root.restoring = false
                return
            }
            root.lastFocus = item
            const index = root.focusedRow()
            root.focusIndex = index
            if (index >= 0) {
                root.row = index
                root.stopRow = index
            }
        }
    }
    readonly property Connections viewWatch: Connections {
        target: root.list
        function onContentYChanged() { Qt.callLater(root.placeStop) }
        function onHeightChanged() { Qt.callLater(root.placeStop) }
        function onCountChanged() { Qt.callLater(root.placeStop) }
        function onCurrentIndexChanged() { Qt.callLater(root.dropCurrent) }
    }
    Component.onCompleted: Qt.callLater(root.placeStop)
}
