import QtQuick
import Qt5Compat.GraphicalEffects

// The effect of MeetingGlow.qml, which loads it by address where shader effects run and
// holds its look.
RectangularGlow {
    readonly property Item look: parent

    anchors.fill: parent
    glowRadius: look ? look.glowRadius : 0
    spread: look ? look.spread : 0
    cornerRadius: look ? look.cornerRadius : 0
    color: look ? look.color : "transparent"
}
