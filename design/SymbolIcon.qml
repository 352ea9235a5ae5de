import QtQuick
import Orvella.Design

// A symbol by name ("mic.fill", "checkmark", ...), drawn from the icon font.
//
// `size` is the symbol's point size, as for a system symbol set in a font of that size. An icon
// of the font inks only about three quarters of its square (a chevron half of it), where a
// system symbol of point size P is about P tall, so the glyph is drawn at 4/3 of `size`.
// `boxSize`, when set, is the glyph square itself instead (a symbol scaled to fit a frame).
Text {
    property string name
    property real size: 14
    property real boxSize: 0

    textFormat: Text.PlainText
    text: Symbols.glyph(name)
    color: WarmPalette.ink
    font.family: Symbols.family
    font.pixelSize: Math.max(1, Math.round(boxSize > 0 ? boxSize : size * 4 / 3))
    horizontalAlignment: Text.AlignHCenter
    verticalAlignment: Text.AlignVCenter
    Accessible.ignored: true
}
