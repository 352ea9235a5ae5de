import QtQuick
import Orvella.Design
import QtQuick.Shapes

// A circular progress ring: a pale track and an arc from the top, clockwise, over `progress`
// (0..1, clamped). The arc turns green once progress reaches 1 and the arc has closed, and follows changes with the smooth
// spring. Both strokes are centred on the circle that fills the `size` square, so half of the
// line width lies outside the item.
Item {
    id: root

    property real progress: 0
    property real size: 40
    property real lineWidth: 4

    readonly property real clamped: Math.min(Math.max(progress, 0), 1)
    property real drawn: clamped
    Behavior on drawn { WarmSpringAnimation { spring: WarmAnimation.smooth } }

    width: size
    height: size
    Accessible.role: Accessible.ProgressBar
    Accessible.name: Math.floor(clamped * 100 + 1e-9) + "%"

    Shape {
        id: shape
        // Room for the half of the stroke outside the item: the layer clips to the shape.
        anchors.fill: parent
        anchors.margins: -root.lineWidth
        layer.enabled: true
        layer.samples: 4
        // Drawn at twice the size and filtered down as well, so edges stay smooth where the
        // platform offers no multisampling.
        layer.smooth: true
        layer.textureSize: Qt.size(Math.ceil(width * 2), Math.ceil(height * 2))

        ShapePath {
            fillColor: "transparent"
            strokeColor: WarmPalette.fill
            strokeWidth: root.lineWidth
            capStyle: ShapePath.FlatCap
            PathAngleArc {
                centerX: shape.width / 2
                centerY: shape.height / 2
                radiusX: root.size / 2
                radiusY: root.size / 2
                startAngle: 0
                sweepAngle: 360
            }
        }

        ShapePath {
            fillColor: "transparent"
            strokeColor: root.drawn > 0 ? (root.progress >= 1 && root.drawn >= 0.999 ? WarmPalette.green : WarmPalette.accentBright) : "transparent"
            strokeWidth: root.lineWidth
            capStyle: ShapePath.RoundCap
            PathAngleArc {
                centerX: shape.width / 2
                centerY: shape.height / 2
                radiusX: root.size / 2
                radiusY: root.size / 2
                startAngle: -90
                sweepAngle: 360 * Math.min(Math.max(root.drawn, 0), 1)
            }
        }
    }
}
