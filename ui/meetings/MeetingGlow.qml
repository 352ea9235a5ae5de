import QtQuick
import Orvella.Design

// The soft glow under a card, a button or the recording pill of the tab: a rounded shadow of
// `color`, `glowRadius` wide around this item's rectangle. Drawn only where shader effects run
// (ShaderEffects.h); the effect's own file is loaded by address there and nowhere else, so that
// under the software renderer the graphical-effects module and the shader compiler it brings
// in (the larger part of the tab's first open) are never loaded for a glow that would not draw.
Loader {
    property real glowRadius: 0
    property real spread: 0
    property real cornerRadius: 0
    property color color: "transparent"

    active: ShaderEffects.available
    source: active ? Qt.resolvedUrl("MeetingGlowEffect.qml") : ""
}
