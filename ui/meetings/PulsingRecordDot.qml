import QtQuick
import Orvella.Design

// The recording dot: a violet dot with a ring that grows to 2.2 times its size while fading
// out, every 1.4 s. With reduce motion on the ring stands still at half opacity.
Item {
    id: root

    implicitWidth: 22
    implicitHeight: 22
    Accessible.ignored: true

    Rectangle {
        id: ring
        objectName: "pulseRing"
        anchors.centerIn: parent
        width: 10
        height: 10
        radius: 5
        color: "transparent"
        border.width: 2
        border.color: WarmPalette.accentBright
        opacity: 0.5
        scale: 1
    }
    Rectangle {
        anchors.centerIn: parent
        width: 10
        height: 10
        radius: 5
        color: WarmPalette.accentBright
    }

    ParallelAnimation {
        running: root.visible && !ReduceMotion.enabled
        loops: Animation.Infinite
        onStopped: { ring.opacity = 0.5; ring.scale = 1 }
        NumberAnimation { target: ring; property: "scale"; from: 1; to: 2.2; duration: 1400; easing.type: Easing.OutQuad }
        NumberAnimation { target: ring; property: "opacity"; from: 0.5; to: 0; duration: 1400; easing.type: Easing.OutQuad }
    }
}
