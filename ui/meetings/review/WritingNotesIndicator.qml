import QtQuick
import QtQuick.Controls
import Orvella.Design
import Orvella.Ui

// While the notes are written or refined: a small spinner with "Writing your notes…" over four
// placeholder bars whose fill pulses in a wave from the frame clock (still under reduce motion).
// The bars are decoration: hidden from assistive technology.
Column {
    id: root

    required property MeetingReviewViewModel model

    spacing: 12

    WritingIndicator {}

    Column {
        id: bars
        objectName: "writingBars"
        width: root.width
        spacing: 9
        Accessible.ignored: true

        property real time: 0
        FrameAnimation {
            running: root.visible && !ReduceMotion.enabled
            onTriggered: bars.time += frameTime
        }

        Repeater {
            model: 4
            Rectangle {
                required property int index
                objectName: "writingBar" + index
                width: root.model.barWidth(index, bars.width)
                height: 11
                radius: 4
                color: Qt.rgba(WarmPalette.accentBright.r, WarmPalette.accentBright.g, WarmPalette.accentBright.b,
                               (Math.sin(3.0 * bars.time - 0.6 * index) * 0.5 + 0.5) * 0.05 + 0.07)
            }
        }
    }
}
