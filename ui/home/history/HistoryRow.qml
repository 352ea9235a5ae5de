import QtQuick
import QtQuick.Controls.Basic
import Orvella.Design
import Orvella.Ui

// One dictation of the History page: the time (64 wide), the text (two lines of the preview,
// or the whole text while expanded; selectable) with its figures, and the copy button, which
// shows while the pointer is over the row, while it has the focus, and for 1.5 s after a copy.
// The flags live in the list model, so they survive scrolling, searching and filtering.
Item {
    id: root

    property string timeText
    property string text
    // What the row lays out: the text's head (OutsideText.head); a longer text is read whole
    // through "Show all" while expanded.
    readonly property string shown: OutsideText.head(text)
    property string figures
    property bool expanded
    property bool copied
    // False takes the row and its buttons off the accessibility bus: a list's row waiting for
    // reuse keeps its last dictation where it was drawn (hidden items stay on the bus, only
    // ignored ones leave it).
    property bool heard: true
    // False takes the row's controls out of the Tab order: a list's row other than its Tab stop
    // (ListRows), reached with the arrows.
    property bool tabStop: true
    signal toggleExpanded()
    signal copy()

    readonly property bool hovered: hover.hovered

    // The user's toggle: animated, unlike a change of the row's entry.
    function userToggle() {
        textBox.animateHeight = true
        root.toggleExpanded()
        Qt.callLater(() => { if (!heightAnimation.running) textBox.animateHeight = false })
    }
    implicitHeight: row.height + 20

    Accessible.role: Accessible.ListItem
    Accessible.name: (timeText !== "" ? timeText + ", " : "") + shown
    Accessible.ignored: !heard

    HoverHandler { id: hover }
    Rectangle {
        anchors.fill: parent
        radius: 8
        color: root.hovered ? WarmPalette.canvas : Qt.rgba(WarmPalette.canvas.r, WarmPalette.canvas.g, WarmPalette.canvas.b, 0)
        Behavior on color { ColorAnimation { duration: 120; easing.type: Easing.InOutQuad } }
    }

    // Placed by bindings, not layouts: a layout lays out at its next polish, which a row reused
    // while the list changes under it could miss, keeping the last entry's height.
    Item {
        id: row
        x: 10
        y: 10
        width: parent.width - 20
        height: textColumn.height

        Text {
            objectName: "time"
            width: 64
            textFormat: Text.PlainText
            text: root.timeText
            font: WarmFont.font(12, Font.DemiBold)
            color: WarmPalette.inkSoft
            Accessible.ignored: true
        }

        Column {
            id: textColumn
            x: 64 + 14
            width: parent.width - x - 14 - 26
            spacing: 3

            // The text: a tap toggles expanded; dragging selects.
            Item {
                id: textBox
                objectName: "expandButton"
                width: parent.width
                readonly property real lineHeight: body.font.pixelSize * 1.2 + 2
                readonly property real collapsedHeight: Math.min(body.contentHeight, Math.ceil(2 * lineHeight))
                height: root.expanded ? body.contentHeight : collapsedHeight
                // Only the user's tap or key animates the height. A row reused for another entry
                // (in a flick, or when the whole history arrives) takes its height at once: an
                // animation started there could keep the last entry's height, a line too many.
                property bool animateHeight: false
                Behavior on height {
                    enabled: textBox.animateHeight
                    NumberAnimation {
                        id: heightAnimation
                        duration: 200
                        easing.type: Easing.InOutQuad
                        onRunningChanged: if (!running) textBox.animateHeight = false
                    }
                }
                clip: true

                activeFocusOnTab: root.tabStop || activeFocus
                Accessible.role: Accessible.Button
                Accessible.ignored: !root.heard
                Accessible.name: root.expanded ? "Collapse" : "Expand"
                Accessible.description: root.shown
                Accessible.focusable: true
                Accessible.onPressAction: root.userToggle()
                Keys.onPressed: event => {
                    if (!event.isAutoRepeat && textRing.activates(event.key)) {
                        event.accepted = true
                        root.userToggle()
                    }
                }

                // The text as drawn. A row is made in every frame of a fast flick, and a text
                // editor costs several times a text to make, so the selectable editor is made
                // only while the pointer is over the row (a drag to select starts there) and
                // while it holds a selection; it lays the text out as this one does.
                Text {
                    id: body
                    objectName: "text"
                    width: parent.width
                    visible: !editor.active
                    text: root.shown
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    font: WarmFont.font(13, Font.Medium)
                    color: WarmPalette.ink
                    Accessible.ignored: true
                    TapHandler {
                        onTapped: root.userToggle()
                    }
                }
                Loader {
                    id: editor
                    property bool holdsSelection: false
                    width: parent.width
                    active: root.hovered || holdsSelection
                    sourceComponent: TextEdit {
                        objectName: "selectableText"
                        width: editor.width
                        text: root.shown
                        textFormat: TextEdit.PlainText
                        readOnly: true
                        selectByMouse: true
                        activeFocusOnPress: false
                        wrapMode: TextEdit.Wrap
                        font: body.font
                        color: WarmPalette.ink
                        selectionColor: WarmPalette.accentLight
                        Accessible.ignored: true
                        // A press leaves the focus where it was (a tap toggles the row); a
                        // selection made takes it, so that Ctrl+C copies what was selected.
                        onSelectedTextChanged: {
                            editor.holdsSelection = selectedText !== ""
                            if (selectedText !== "" && !activeFocus)
                                forceActiveFocus(Qt.MouseFocusReason)
                        }
                        // On the text itself, so the tap is seen before the selection takes the press.
                        TapHandler {
                            onTapped: root.userToggle()
                        }
                    }
                }
                FocusRing { id: textRing; target: textBox; radius: 6 }
            }

            ShowAllButton {
                visible: root.expanded && root.shown.length < root.text.length
                activeFocusOnTab: root.tabStop || activeFocus
                Accessible.ignored: !root.heard
                title: "Show all (" + Number(root.text.length).toLocaleString(Qt.locale(), "f", 0) + " characters)"
                readerTitle: root.timeText !== "" ? "Dictation, " + root.timeText : "Dictation"
                readText: () => root.text
            }

            Text {
                objectName: "figures"
                textFormat: Text.PlainText
                text: root.figures
                font: WarmFont.font(11.5, Font.Medium)
                color: WarmPalette.inkFaint
                Accessible.ignored: true
            }
        }

        Item {
            id: copyButton
            objectName: "copyButton"
            x: parent.width - 26
            width: 26
            height: 26
            opacity: root.hovered || root.copied || activeFocus ? 1 : 0

            activeFocusOnTab: root.tabStop || activeFocus
            Accessible.role: Accessible.Button
            Accessible.ignored: !root.heard
            Accessible.name: root.copied ? "Copied" : "Copy"
            Accessible.focusable: true
            Accessible.onPressAction: root.copy()
            Keys.onPressed: event => {
                if (!event.isAutoRepeat && copyRing.activates(event.key)) {
                    event.accepted = true
                    root.copy()
                }
            }
            ToolTip.visible: copyHover.hovered
            ToolTip.text: "Copy"

            Rectangle {
                anchors.fill: parent
                radius: 6
                color: "#F3F1ED"
            }
            SymbolIcon {
                objectName: "copyIcon"
                anchors.centerIn: parent
                name: root.copied ? "checkmark" : "doc.on.doc"
                size: 11
                color: root.copied ? WarmPalette.green : WarmPalette.ink
            }
            HoverHandler { id: copyHover; cursorShape: root.hovered ? Qt.PointingHandCursor : Qt.ArrowCursor }
            TapHandler {
                gesturePolicy: TapHandler.ReleaseWithinBounds
                onTapped: root.copy()
            }
            FocusRing { id: copyRing; target: copyButton; radius: 8 }
        }
    }
}
