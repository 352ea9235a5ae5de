import QtQuick
import Orvella.Design
import QtQuick.Shapes

// A checkmark drawn as if by pen: from the left end down into the corner and up to the right,
// in 0.32 s with an ease-out, `delay` seconds after it comes on screen. Complete at once with
// reduce motion on.
Item {
    id: root

    property color color: WarmPalette.green
    property real lineWidth: 3
    property real delay: 0      // seconds
    property real progress: 0   // drawn share of the outline

    implicitWidth: 24
    implicitHeight: 24

    Shape {
        anchors.fill: parent
        layer.enabled: true
        layer.samples: 4
        // Drawn at twice the size and filtered down as well, so edges stay smooth where the
        // platform offers no multisampling.
        layer.smooth: true
        layer.textureSize: Qt.size(Math.ceil(width * 2), Math.ceil(height * 2))
        visible: root.progress > 0

        ShapePath {
            fillColor: "transparent"
            strokeColor: root.color
            strokeWidth: root.lineWidth
            capStyle: ShapePath.RoundCap
            joinStyle: ShapePath.RoundJoin
            PathPolyline { path: CheckShape.path(Qt.rect(0, 0, root.width, root.height), root.progress) }
        }
    }

    SequentialAnimation {
        id: draw
        PauseAnimation { duration: Math.max(0, root.delay * 1000) }
        NumberAnimation {
            target: root
            property: "progress"
            to: 1
            duration: 320
            easing.type: Easing.BezierSpline
            easing.bezierCurve: [0, 0, 0.58, 1, 1, 1]  // ease-out
        }
    }

    function appear() {
        if (root.progress >= 1 || draw.running || !root.onScreen)
            return
        if (ReduceMotion.enabled)
            root.progress = 1
        else
            draw.start()
    }

    // On screen: shown itself, inside a window that is shown. A view built hidden (a later page,
    // a Loader not yet active) starts when it first comes on screen, not when it is created.
    readonly property bool onScreen: visible && Window.window !== null && Window.window.visible
    Component.onCompleted: appear()
    onOnScreenChanged: appear()
}
