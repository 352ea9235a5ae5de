import QtQuick
import Orvella.Design
import Orvella.Ui

// A text from outside shown in place: its head (OutsideText.head; a short text whole) as
// selectable text and, under a longer one, "Show all (N characters)", which opens the whole text
// in a TextReader. So notes, a summary or a line of any length cost what a screenful costs.
// `markup`, when given, is the head as rich text built from escaped parts (the notes' bold),
// drawn in place of the plain head.
Column {
    id: root

    property string text
    property string markup
    property string title          // the reader's heading
    property font font: WarmFont.font(13, Font.Medium)
    property color color: WarmPalette.ink
    readonly property string shown: OutsideText.head(text)
    readonly property bool cut: shown.length < text.length
    // What assistive technology reads: the drawn text.
    property string accessibleName: markup.length > 0 ? drawn.getText(0, drawn.length) : shown
    // False takes the text and its "Show all" off the accessibility bus (a list's row waiting
    // for reuse, which keeps its last text).
    property bool heard: true
    // False takes "Show all" out of the Tab order (a list's row other than its Tab stop, ListRows).
    property bool tabStop: true

    spacing: 4

    TextEdit {
        id: drawn
        objectName: "longTextShown"
        width: root.width
        text: root.markup.length > 0 ? root.markup : root.shown
        textFormat: root.markup.length > 0 ? TextEdit.RichText : TextEdit.PlainText
        readOnly: true
        selectByMouse: true
        wrapMode: TextEdit.Wrap
        font: root.font
        color: root.color
        selectionColor: WarmPalette.accentLight
        Accessible.role: Accessible.StaticText
        Accessible.name: root.accessibleName
        Accessible.ignored: !root.heard
    }
    ShowAllButton {
        visible: root.cut
        activeFocusOnTab: root.tabStop || activeFocus
        Accessible.ignored: !root.heard
        title: "Show all (" + Number(root.text.length).toLocaleString(Qt.locale(), "f", 0) + " characters)"
        readerTitle: root.title
        readText: () => root.text
        readerFont: root.font
    }
}
