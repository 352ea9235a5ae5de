import QtQuick
import Orvella.Design
import QtQuick.Shapes

// A circular progress ring: a pale track and an arc from the top, clockwise, over `progress`
// (0..1, clamped). The arc is green once progress reaches 1 and follows changes with the smooth
// spring.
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
    Accessible.name: Math.round(clamped * 100) + "%"

    Shape {
        anchors.fill: parent
        layer.enabled: true
        layer.samples: 4

        ShapePath {
            fillColor: "transparent"
            strokeColor: WarmPalette.fill
            strokeWidth: root.lineWidth
            capStyle: ShapePath.FlatCap
            PathAngleArc {
                centerX: root.size / 2
                centerY: root.size / 2
                radiusX: (root.size - root.lineWidth) / 2
                radiusY: (root.size - root.lineWidth) / 2
                startAngle: 0
                sweepAngle: 360
            }
        }

        ShapePath {
            fillColor: "transparent"
            strokeColor: root.drawn > 0 ? (root.progress >= 1 ? WarmPalette.green : WarmPalette.accentBright) : "transparent"
            strokeWidth: root.lineWidth
            capStyle: ShapePath.RoundCap
            PathAngleArc {
                centerX: root.size / 2
                centerY: root.size / 2
                radiusX: (root.size - root.lineWidth) / 2
                radiusY: (root.size - root.lineWidth) / 2
                startAngle: -90
                sweepAngle: 360 * Math.min(Math.max(root.drawn, 0), 1)
            }
        }
    }
}
