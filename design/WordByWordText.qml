import QtQuick
import Orvella.Design

// A line of text revealed one word at a time, `interval` seconds apart; hidden words keep their
// place, so the line never reflows. Starts again from nothing whenever `text` changes. With
// reduce motion on every word shows at once. Starts when it first comes on screen.
Item {
    id: root

    property string text
    property font font: WarmFont.font(15, Font.Medium)
    property color color: WarmPalette.ink
    property real interval: 0.2   // seconds, finite and >= 0
    property int visibleWords: 0

    readonly property int wordCount: WordByWordRun.words(text).length

    implicitWidth: label.implicitWidth
    implicitHeight: label.implicitHeight
    Accessible.role: Accessible.StaticText
    Accessible.name: text

    Text {
        id: label
        width: root.width
        wrapMode: Text.WordWrap
        textFormat: Text.RichText
        font: root.font
        text: WordByWordRun.richText(root.text, root.visibleWords, root.color)
        Accessible.ignored: true
    }

    Timer {
        id: ticker
        interval: Math.max(0, root.interval * 1000)
        repeat: true
        onTriggered: {
            root.visibleWords += 1
            if (root.visibleWords >= Math.max(root.wordCount, 1))
                stop()
        }
    }

    function restart() {
        ticker.stop()
        if (ReduceMotion.enabled) {
            root.visibleWords = root.wordCount
            return
        }
        root.visibleWords = 0
        ticker.start()
    }

    // On screen: shown itself, inside a window that is shown. A view built hidden (a later page,
    // a Loader not yet active) starts when it first comes on screen, not when it is created.
    readonly property bool onScreen: visible && Window.window !== null && Window.window.visible
    property bool started: false
    function begin() {
        if (started || !onScreen)
            return
        started = true
        restart()
    }
    onTextChanged: if (started) restart()
    onOnScreenChanged: begin()
    Component.onCompleted: begin()
}
