import QtQuick
import QtQuick.Controls
import Orvella.Design
import Orvella.Ui

// A long text from outside as a scrolling list of its blocks (TextBlockModel): only the blocks
// in view are laid out, so any length opens at once and scrolls at the same pace. The text reads
// as one: a block cut after a line break is drawn without it (the next block is the next line),
// and a drag selects across the blocks as in one text, which Ctrl+C copies. The selection is
// the model's, as offsets into the text: it stays while the text grows (a transcript flowing on)
// and moves with what it holds when text comes before it. A user with links or line heights of
// its own gives its own delegate (and its own model: the answer card's blocks carry their links)
// and `selectable: false` where its delegate is not a TextEdit.
ListView {
    id: root

    property string text
    property font font: WarmFont.font(13, Font.Medium)
    property color color: WarmPalette.ink
    property int scrollBarPolicy: ScrollBar.AsNeeded
    property bool selectable: true
    readonly property real scrollBarWidth: scrollBar.width
    // The blocks' width: the list's within its margins (the scroll bar lies over the right one).
    readonly property real blockWidth: width - leftMargin - rightMargin
    // The selection, kept by the blocks' model (TextBlockModel) as offsets into the text.
    readonly property string selectedText: model && model.selectedText !== undefined ? model.selectedText : ""
    function selectRange(anchor, end) {
        if (root.model && root.model.select)
            root.model.select(anchor, end)
    }

    clip: true
    boundsBehavior: Flickable.StopAtBounds
    // Not a list of choices: no current block to follow, and the keys scroll.
    currentIndex: -1
    highlightFollowsCurrentItem: false
    keyNavigationEnabled: false
    model: TextBlockModel { text: root.text }
    ScrollBar.vertical: ScrollBar { id: scrollBar; policy: root.scrollBarPolicy }
    // Read in the screen's order after scrolling back, as every list of the program.
    ListReadingOrder { target: root.contentItem }

    // Up and Down a line, Page Up and Page Down a page, Home and End the ends; Ctrl+C copies
    // the selection, Ctrl+A selects the whole text.
    function scrollBy(dy) {
        const top = originY - topMargin
        contentY = Math.max(top, Math.min(contentY + dy, originY + contentHeight + bottomMargin - height))
    }
    Keys.onPressed: event => {
        if (root.selectable && event.matches(StandardKey.Copy)) {
            if (root.model && root.model.copy)
                root.model.copy(false)
            event.accepted = true
            return
        }
        if (root.selectable && event.matches(StandardKey.SelectAll)) {
            root.selectRange(0, root.text.length)
            event.accepted = true
            return
        }
        switch (event.key) {
        case Qt.Key_Down: scrollBy(40); break
        case Qt.Key_Up: scrollBy(-40); break
        case Qt.Key_PageDown: case Qt.Key_Space: scrollBy(height - 40); break
        case Qt.Key_PageUp: scrollBy(40 - height); break
        case Qt.Key_Home: positionViewAtBeginning(); break
        case Qt.Key_End: positionViewAtEnd(); break
        default: return
        }
        event.accepted = true
    }

    // Where in the whole text a point of the view lies (a point beside the blocks: the nearest
    // place in the block at its height; above or below them: the text's start or end).
    function offsetAt(x, y) {
        const cx = Math.max(0, Math.min(x + root.contentX, root.blockWidth - 1))
        const cy = y + root.contentY
        let item = root.itemAt(cx, cy)
        for (let d = 1; !item && d <= 16; ++d)
            item = root.itemAt(cx, cy - d) || root.itemAt(cx, cy + d)
        if (!item)
            return cy <= root.originY ? 0 : cy >= root.originY + root.contentHeight ? root.text.length : -1
        const p = item.mapFromItem(root, x, y)
        return item.blockStart + item.positionAt(p.x, p.y)
    }

    // The drag that selects, over the whole view (beside the scroll bar): one press and move
    // over any number of blocks.
    // (A child of a flickable is put into its content; this one lies over the view instead.)
    Component.onCompleted: selecting.parent = root
    MouseArea {
        id: selecting
        z: 1
        enabled: root.selectable
        x: 0
        y: 0
        width: root.width - (scrollBar.visible ? scrollBar.width : 0)
        height: root.height
        acceptedButtons: Qt.LeftButton
        cursorShape: Qt.IBeamCursor
        property int anchor: 0
        onPressed: mouse => {
            root.forceActiveFocus(Qt.MouseFocusReason)
            selecting.anchor = Math.max(0, root.offsetAt(mouse.x, mouse.y))
            root.selectRange(selecting.anchor, selecting.anchor)
        }
        onPositionChanged: mouse => {
            if (!pressed)
                return
            // Past the view's edge the text scrolls on.
            if (mouse.y < 0)
                root.scrollBy(mouse.y)
            else if (mouse.y > root.height)
                root.scrollBy(mouse.y - root.height)
            const at = root.offsetAt(mouse.x, Math.max(0, Math.min(mouse.y, root.height - 1)))
            if (at >= 0)
                root.selectRange(selecting.anchor, at)
        }
        // The X11 selection a middle click pastes elsewhere, as a text field gives it.
        onReleased: if (root.model && root.model.copy) root.model.copy(true)
        onDoubleClicked: mouse => {
            const item = root.itemAt(Math.max(0, Math.min(mouse.x + root.contentX, root.blockWidth - 1)),
                                     mouse.y + root.contentY)
            if (!item || !item.selectWord)
                return
            const p = item.mapFromItem(root, mouse.x, mouse.y)
            item.cursorPosition = item.positionAt(p.x, p.y)
            item.selectWord()
            root.selectRange(item.blockStart + item.selectionStart, item.blockStart + item.selectionEnd)
        }
    }

    delegate: TextEdit {
        id: blockText
        required property string block
        required property int blockStart
        // A block cut after a line break is drawn without it: the next block is the next line.
        readonly property bool endsLine: block.endsWith("\n") || block.endsWith("\u2028") || block.endsWith("\u2029")
        width: root.blockWidth
        text: endsLine ? block.slice(0, -1) : block
        textFormat: TextEdit.PlainText
        readOnly: true
        // The view selects, across the blocks; each shows its part of the selection. The keys
        // are the view's: a block the view makes its current one gives the focus it got back.
        selectByMouse: false
        activeFocusOnPress: false
        wrapMode: TextEdit.Wrap
        font: root.font
        color: root.color
        selectionColor: WarmPalette.accentLight
        // (Selecting emits textChanged too: that one is not a new text.)
        property bool showing: false
        function showSelection() {
            if (blockText.showing)
                return
            blockText.showing = true
            blockText.place()
            blockText.showing = false
        }
        function place() {
            const blocks = root.model
            const start = Math.max(0, Math.min(blockText.length, blocks.selectionStart - blockText.blockStart))
            const end = Math.max(0, Math.min(blockText.length, blocks.selectionEnd - blockText.blockStart))
            if (end > start) {
                if (blockText.selectionStart !== start || blockText.selectionEnd !== end)
                    blockText.select(start, end)
            } else if (blockText.selectionEnd > blockText.selectionStart) {
                blockText.deselect()
            }
        }
        Connections {
            target: root.model
            function onSelectionChanged() { blockText.showSelection() }
        }
        onTextChanged: showSelection()
        Component.onCompleted: showSelection()
        Accessible.role: Accessible.StaticText
        Accessible.name: text
    }
}
