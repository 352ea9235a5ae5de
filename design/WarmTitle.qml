import QtQuick
import Orvella.Design

// A screen title: bold ink, tracking -0.025 x size, wrapping onto as many lines as it needs.
Text {
    property real size: 28
    property alias alignment: title.horizontalAlignment

    id: title
    font: WarmFont.font(size, Font.Bold, -0.025 * size)
    color: WarmPalette.ink
    wrapMode: Text.WordWrap
    Accessible.role: Accessible.Heading
    Accessible.name: text
}
