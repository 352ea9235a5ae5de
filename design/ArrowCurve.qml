import QtQuick
import Orvella.Design
import QtQuick.Shapes

// The hand-drawn arrow of the keyboard corner: a curved shaft from the top left down to a tip
// near the bottom, and an open head. Only ever stroked.
Shape {
    id: root

    property color color: WarmPalette.ink
    property real lineWidth: 1.8

    readonly property real tipX: 0.55 * width
    readonly property real tipY: height - 2

    layer.enabled: true
    layer.samples: 4
    // Drawn at twice the size and filtered down as well, so edges stay smooth where the
    // platform offers no multisampling.
    layer.smooth: true
    layer.textureSize: Qt.size(Math.ceil(width * 2), Math.ceil(height * 2))

    ShapePath {
        fillColor: "transparent"
        strokeColor: root.color
        strokeWidth: root.lineWidth
        capStyle: ShapePath.RoundCap
        joinStyle: ShapePath.RoundJoin

        startX: 0.12 * root.width
        startY: 2
        PathCubic {
            x: root.tipX
            y: root.tipY
            control1X: 0.45 * root.width
            control1Y: 0.22 * root.height
            control2X: 0.65 * root.width
            control2Y: 0.55 * root.height
        }
        PathMove { x: root.tipX - 7; y: root.tipY - 8 }
        PathLine { x: root.tipX; y: root.tipY }
        PathLine { x: root.tipX + 6; y: root.tipY - 9 }
    }
}
