import QtQuick
import Orvella.Design

// A symbol by name ("mic.fill", "checkmark", ...), drawn from the icon font at `size` px.
Text {
    property string name
    property real size: 14

    text: Symbols.glyph(name)
    color: WarmPalette.ink
    font.family: Symbols.family
    font.pixelSize: Math.max(1, Math.round(size))
    horizontalAlignment: Text.AlignHCenter
    verticalAlignment: Text.AlignVCenter
    Accessible.ignored: true
}
