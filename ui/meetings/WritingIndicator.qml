import QtQuick
import Orvella.Design

// The line shown while notes are written: a small spinner and "Writing your notes…".
Row {
    spacing: 8

    // Eight dots whose shade falls off around the ring, turning: drawn from rectangles, so
    // it looks the same under the software renderer as on the GPU (the style's busy
    // indicator draws a single dot there). Still with reduce motion on.
    Item {
        id: spinner
        anchors.verticalCenter: parent.verticalCenter
        width: 16
        height: 16
        Accessible.ignored: true
        Repeater {
            model: 8
            Rectangle {
                required property int index
                width: 3
                height: 3
                radius: 1.5
                color: WarmPalette.accentAlt
                opacity: 1 - index * 0.1
                x: spinner.width / 2 - width / 2 + 6 * Math.sin(index * Math.PI / 4)
                y: spinner.height / 2 - height / 2 - 6 * Math.cos(index * Math.PI / 4)
            }
        }
        RotationAnimator on rotation {
            from: 360
            to: 0
            duration: 900
            loops: Animation.Infinite
            running: spinner.visible && !ReduceMotion.enabled
        }
    }
    Text {
        anchors.verticalCenter: parent.verticalCenter
        text: "Writing your notes\u2026"
        font: WarmFont.font(13.5, Font.Bold)
        color: WarmPalette.accentAlt
        Accessible.role: Accessible.StaticText
        Accessible.name: text
    }
}
