import QtQuick
import QtQuick.Controls
import Orvella.Design
import Orvella.Ui

// A long text from outside as a scrolling list of its blocks (TextBlockModel): only the blocks
// in view are laid out, so any length opens at once and scrolls at the same pace. Each block is
// selectable plain text. A user with links or line heights of its own gives its own delegate
// (and its own model: the answer card's blocks carry their links).
ListView {
    id: root

    property string text
    property font font: WarmFont.font(13, Font.Medium)
    property color color: WarmPalette.ink
    property int scrollBarPolicy: ScrollBar.AsNeeded
    readonly property real scrollBarWidth: scrollBar.width
    // The blocks' width: the list's within its margins (the scroll bar lies over the right one).
    readonly property real blockWidth: width - leftMargin - rightMargin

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

    // Up and Down a line, Page Up and Page Down a page, Home and End the ends.
    function scrollBy(dy) {
        const top = originY - topMargin
        contentY = Math.max(top, Math.min(contentY + dy, originY + contentHeight + bottomMargin - height))
    }
    Keys.onPressed: event => {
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

    delegate: TextEdit {
        required property string block
        width: root.blockWidth
        text: block
        textFormat: TextEdit.PlainText
        readOnly: true
        selectByMouse: true
        // A press leaves the focus on the list, whose keys scroll; a selection made takes it,
        // so that Ctrl+C copies what was selected (the keys it does not use go on to the list).
        activeFocusOnPress: false
        onSelectedTextChanged: if (selectedText !== "" && !activeFocus) forceActiveFocus(Qt.MouseFocusReason)
        wrapMode: TextEdit.Wrap
        font: root.font
        color: root.color
        selectionColor: WarmPalette.accentLight
        Accessible.role: Accessible.StaticText
        Accessible.name: text
    }
}
