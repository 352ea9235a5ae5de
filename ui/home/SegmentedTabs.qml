import QtQuick
import Orvella.Design
import Orvella.Ui

// A row of segments on a sand track (radius 8, padding 2, spacing 2), as wide as its segments.
// `options` are the values, `titles` their labels in the same order; the segment whose option
// equals `selection` is drawn selected (white, ink text, a faint shadow), the others soft ink
// on nothing. Tapping a segment (or Space or Enter on it) emits activated(option); the owner sets the
// selection, and the change animates over 0.15 s.
//
// For screen readers the row is a page tab list and each segment a page tab, named by its
// label and selected when it is the selection.
Rectangle {
    id: root

    property var options: []
    property var titles: []
    property var selection
    signal activated(var option)

    implicitWidth: segments.implicitWidth + 4
    implicitHeight: segments.implicitHeight + 4
    radius: 8
    color: WarmPalette.sand
    Accessible.role: Accessible.PageTabList

    Row {
        id: segments
        x: 2
        y: 2
        spacing: 2

        Repeater {
            model: root.options.length

            AccessibleControl {
                id: segment

                required property int index
                readonly property var option: root.options[index]
                readonly property bool selected: option === root.selection
                readonly property string text: root.titles[index] !== undefined ? root.titles[index] : String(option)

                function activate() { root.activated(option) }

                objectName: "segment_" + text
                implicitWidth: label.implicitWidth + 24
                implicitHeight: 26
                activeFocusOnTab: true
                Accessible.role: Accessible.PageTab
                Accessible.name: text
                Accessible.focusable: true
                Accessible.selectable: true
                Accessible.selected: selected
                Accessible.onPressAction: activate()
                Keys.onPressed: event => {
                    if (!event.isAutoRepeat && focusRing.activates(event.key)) {
                        event.accepted = true
                        activate()
                    }
                }

                Rectangle {
                    y: 1
                    width: parent.width
                    height: parent.height
                    radius: 6
                    color: Qt.rgba(WarmPalette.ink.r, WarmPalette.ink.g, WarmPalette.ink.b, 0.12)
                    opacity: segment.selected ? 1 : 0
                    Behavior on opacity { NumberAnimation { duration: 150; easing.type: Easing.InOutQuad } }
                }
                Rectangle {
                    anchors.fill: parent
                    radius: 6
                    color: segment.selected ? WarmPalette.card : Qt.rgba(WarmPalette.card.r, WarmPalette.card.g, WarmPalette.card.b, 0)
                    Behavior on color { ColorAnimation { duration: 150; easing.type: Easing.InOutQuad } }
                }
                Text {
                    id: label
                    anchors.centerIn: parent
                    textFormat: Text.PlainText
                    text: segment.text
                    font: WarmFont.font(12, Font.Bold)
                    color: segment.selected ? WarmPalette.ink : WarmPalette.inkSoft
                    Accessible.ignored: true
                    Behavior on color { ColorAnimation { duration: 150; easing.type: Easing.InOutQuad } }
                }

                FocusRing { id: focusRing; target: segment; radius: 8 }
                PointingHandCursor {}
                TapHandler {
                    gesturePolicy: TapHandler.ReleaseWithinBounds
                    onTapped: segment.activate()
                }
            }
        }
    }
}
