import QtQuick
import Orvella.Design

// A row of bars that swing while `active` and rest at a low level otherwise. Each bar's height is
// a function of the frame time alone (WaveformLevel). With reduce motion on, active bars hold
// still at their varied levels. Hidden from accessibility.
Item {
    id: root

    property color color: WarmPalette.ink
    property int count: 5
    property bool active: false
    // The view's height is the height of a bar at full level.

    property real time: WaveformLevel.now()

    implicitWidth: Math.max(0, count * 3 + (count - 1) * 3)
    implicitHeight: 16
    Accessible.ignored: true

    // Not while the window is minimised or hidden: nothing would be drawn.
    FrameAnimation {
        running: root.active && root.visible && !ReduceMotion.enabled && root.Window.visibility !== Window.Minimized
                 && root.Window.visibility !== Window.Hidden
        onTriggered: root.time = WaveformLevel.now()
    }

    Row {
        anchors.centerIn: parent
        height: root.height
        spacing: 3

        // A bar binds to `root`, never to `parent`: the Repeater takes its bars out of the row
        // (parent null) as it clears them, and their bindings still run until they go.
        Repeater {
            model: Math.max(0, root.count)
            Rectangle {
                y: (root.height - height) / 2
                width: 3
                radius: 1.5
                height: WaveformLevel.barHeight(index, ReduceMotion.enabled ? 0 : root.time, root.active, root.height)
                color: root.color
            }
        }
    }
}
