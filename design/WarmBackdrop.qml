import QtQuick
import Orvella.Design

// The window background: the canvas colour over the whole window. The bottom layer of a screen.
Rectangle {
    property int layout: 0   // the screen's step; the drawing is the same for every value

    anchors.fill: parent
    color: WarmPalette.canvas
}
