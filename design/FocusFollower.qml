import QtQuick

// Keeps the keyboard focus in sight on a scrolling page: whenever the focus moves to an item
// inside `flickable`'s content, the flickable scrolls the least distance that shows the item
// whole, with `margin` around it (an item taller than the view shows its top). Focus in a popup
// or outside the flickable leaves the scroll position alone. Put one beside each scrolling page
// (a ScrollView's flickable is its `contentItem`).
QtObject {
    id: root

    property Flickable flickable
    property real margin: 12

    function reveal(item) {
        const view = root.flickable
        if (!view || !item || !view.contentItem || view.height <= 0)
            return
        let inside = item.parent
        while (inside && inside !== view.contentItem)
            inside = inside.parent
        if (!inside)
            return
        const box = item.mapToItem(view.contentItem, 0, 0, item.width, item.height)
        const top = box.y - root.margin
        const bottom = box.y + box.height + root.margin
        let y = view.contentY
        if (bottom > y + view.height)
            y = bottom - view.height
        if (top < y)
            y = top
        const first = view.originY
        const last = view.originY + Math.max(0, view.contentHeight - view.height)
        view.contentY = Math.max(first, Math.min(y, last))
    }

    readonly property Connections focusWatch: Connections {
        target: root.flickable ? root.flickable.Window.window : null
        function onActiveFocusItemChanged() {
            root.reveal(root.flickable.Window.window.activeFocusItem)
        }
    }
}
