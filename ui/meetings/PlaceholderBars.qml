import QtQuick
import Orvella.Design

// Four placeholder bars whose fill pulses in a wave from the frame clock (still under reduce
// motion): where notes are being written, or a saved meeting is still being read. Decoration,
// hidden from assistive technology. `model` is the screen's view model; its barWidth(index,
// available width) gives each bar's width.
Column {
    id: root

    required property QtObject model

    spacing: 9
    Accessible.ignored: true

    property real time: 0
    FrameAnimation {
        running: root.visible && !ReduceMotion.enabled
        onTriggered: root.time += frameTime
    }

    Repeater {
        model: 4
        Rectangle {
            required property int index
            objectName: "writingBar" + index
            width: root.model.barWidth(index, root.width)
            height: 11
            radius: 4
            color: Qt.rgba(WarmPalette.accentBright.r, WarmPalette.accentBright.g, WarmPalette.accentBright.b,
                           (Math.sin(3.0 * root.time - 0.6 * index) * 0.5 + 0.5) * 0.05 + 0.07)
        }
    }
}
